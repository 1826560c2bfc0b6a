// The ondrix program run as a separate process on hand-written bundles and on the bundles
// of its built-in scenarios.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {

// The program's folder with the program, the library and the platform libraries it loads,
// and of the program's modules (libondrix_media.so, libondrix_detectors.so) only `modules`.
std::string ProgramWith(const ScratchFolder& folder, const std::vector<std::string>& modules)
{
    const std::filesystem::path built = std::filesystem::path(OndrixProgram()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 tests for a prefix: libondrix.so.1 would match, while
        // libondrix_media.so does not and gets in only through `modules`.
        const bool wanted = name == "ondrix" || name.rfind("libondrix.so", 0) == 0 ||
                            name.rfind("libaihost.so", 0) == 0 || name == "libmodelbridge.so" ||
                            std::find(modules.begin(), modules.end(), name) != modules.end();
        if (wanted) {
            // A symbolic link is copied as a link, not as a second copy of the file it points to.
            std::filesystem::copy(entry.path(), folder.Path() + "/" + name,
                                  std::filesystem::copy_options::copy_symlinks);
        }
    }
    return folder.Path() + "/ondrix";
}

// Replaying raw frames needs nothing of the media module, so a run never loads it; a
// command that decodes an image names the module it cannot load and fails.
TEST(CliMediaModuleTest, RawFramesReplayWithoutItAndImagesNameIt)
{
    ScratchFolder folder;
    const std::string program = ProgramWith(folder, {});
    const CliOutcome alone = RunProgramIn(program, "", {"run", FixturePath("still-life"), "--json"});
    // The run from the full build folder is the reference: equal documents show that the absent
    // modules change nothing in the result.
    const CliOutcome built = RunOndrix({"run", FixturePath("still-life"), "--json"});
    // Both runs must succeed before their documents are compared, since WithoutTimings needs JSON
    // objects.
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(WithoutTimings(alone.Json()), WithoutTimings(built.Json()));

    const std::string photo = folder.Path() + "/grey.png";
    // A valid picture written by the test itself, so that the failure below comes from the module
    // and not from a bad image.
    ASSERT_TRUE(cv::imwrite(photo, cv::Mat(48, 64, CV_8UC3, cv::Scalar(128, 128, 128))));
    const CliOutcome image = RunProgramIn(program, "", {"photo", photo});
    EXPECT_EQ(image.status, 1) << image.out;
    // Position 0 means that the message must start with this text. What follows the last colon is
    // the reason for the failed load, which is left uncompared.
    EXPECT_EQ(image.err.rfind("ondrix: cannot load " + folder.Path() + "/libondrix_media.so: ", 0), 0u) << image.err;
}

// The local detectors (dlib, ONNX Runtime) are loaded only to detect: the demo, with its
// picture, and photos run with the media module alone, as a build of the demo's targets
// has it; an import that detects locally names the detector module it cannot load.
TEST(CliDetectorModuleTest, OnlyDetectingLocallyNeedsIt)
{
    ScratchFolder folder;
    const std::string program = ProgramWith(folder, {"libondrix_media.so"});
    // The scratch folder is also the working folder, so the relative names demo.png, grey.png and
    // out all resolve inside it and vanish with it.
    const CliOutcome demo = RunProgramIn(program, folder.Path(), {"demo", "--report", "demo.png", "-q"});
    EXPECT_EQ(demo.status, 0) << demo.err;
    // imread returns an empty matrix when the file is absent or cannot be decoded, so this one
    // check covers both.
    const cv::Mat report = cv::imread(folder.Path() + "/demo.png");
    EXPECT_FALSE(report.empty()) << "the demo's report is a picture";

    ASSERT_TRUE(cv::imwrite(folder.Path() + "/grey.png", cv::Mat(48, 64, CV_8UC3, cv::Scalar(128, 128, 128))));
    const CliOutcome photo = RunProgramIn(program, folder.Path(), {"photo", "grey.png", "--json"});
    EXPECT_EQ(photo.status, 0) << photo.err;
    EXPECT_EQ(SchemaViolation(photo.Json()), "");

    const CliOutcome import =
        RunProgramIn(program, folder.Path(), {"import", "grey.png", "grey.png", "out", "--detect", "local", "-q"});
    // Status 1 is expected for a run that could not do its work; CliBadInputTest expects 2 for
    // input that is wrong in itself.
    EXPECT_EQ(import.status, 1) << import.out;
    EXPECT_EQ(import.err.rfind("ondrix: cannot load " + folder.Path() + "/libondrix_detectors.so: ", 0), 0u)
        << import.err;
}

// Asking for help counts as success: the usage text is expected on stdout with status 0, whereas
// the usage errors in CliBadInputTest belong on stderr with status 2.
TEST(CliHelpTest, EveryCommandExplainsItself)
{
    for (const std::string command : {"run", "photo", "synth", "demo"}) {
        const CliOutcome outcome = RunOndrix({command, "--help"});
        EXPECT_EQ(outcome.status, 0) << command;
        EXPECT_NE(outcome.out.find("Usage: ondrix " + command), std::string::npos) << outcome.out;
    }
}

struct BadInputCase {
    // Also becomes the test's name once other characters are replaced by underscores, so two cases
    // must differ in more than punctuation.
    const char* what;
    std::vector<std::string> args;
    std::string message;  // file, field and problem as the message gives them
};

class CliBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

// The message is searched for as a part of stderr, which lets a case leave out the leading folders
// of a path. Stdout must stay empty, so that a reader of the program's output never takes half a
// result for a whole one.
TEST_P(CliBadInputTest, NamesTheFileAndTheFieldAndExitsWithTwo)
{
    const CliOutcome outcome = RunOndrix(GetParam().args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
}

std::string Fixture(const std::string& name)
{
    return FixturePath(name);
}

// Indices in the messages count from 0, so frames[1] is the second frame. In the wrong-size case a
// 64x48 frame takes 64 * 48 = 3072 bytes of brightness and half as many again, 1536, of colour,
// 4608 in all, against the 1000 bytes in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadInputTest,
    ::testing::Values(
        BadInputCase{
            "no capture.json", {"run", Fixture("not-a-photo")}, Fixture("not-a-photo") + "/capture.json: missing"},
        BadInputCase{"malformed capture.json",
                     {"run", Fixture("malformed")},
                     Fixture("malformed") + "/capture.json: malformed JSON"},
        BadInputCase{"no frames", {"run", Fixture("no-frames")}, "/no-frames/capture.json: frames: missing"},
        BadInputCase{"frame image missing",
                     {"run", Fixture("missing-image")},
                     "/missing-image/capture.json: frames[1].image: no such file: "},
        BadInputCase{"frame image of the wrong size",
                     {"run", Fixture("wrong-size")},
                     "/wrong-size/capture.json: frames[1].image: " + Fixture("wrong-size") +
                         "/short.nv21 holds 1000 bytes; a 64x48 4:2:0 frame has 4608"},
        BadInputCase{
            "width not a number", {"run", Fixture("bad-width")}, "/bad-width/capture.json: width: expected an integer"},
        BadInputCase{"frame numbers falling",
                     {"run", Fixture("falling-numbers")},
                     "/falling-numbers/capture.json: frames[1].number: frame numbers must rise"},
        BadInputCase{"face box of three numbers",
                     {"run", Fixture("bad-face-box")},
                     "/bad-face-box/capture.json: frames[0].faces[0].box: expected [left, top, right, bottom]"},
        BadInputCase{"unknown scenario",
                     {"synth", "no-such-scenario", "/tmp/unused"},
                     "SCENARIO: unknown scenario \"no-such-scenario\""},
        BadInputCase{"unknown demo scenario", {"demo", "no-such-scenario"}, "unknown scenario \"no-such-scenario\""},
        BadInputCase{"photo that is no picture",
                     {"photo", Fixture("not-a-photo") + "/photo.png"},
                     Fixture("not-a-photo") + "/photo.png: " + Fixture("not-a-photo") +
                         "/photo.png is not a readable PNG or JPEG image"},
        BadInputCase{"photo that does not exist",
                     {"photo", "/nonexistent/photo.jpg"},
                     "/nonexistent/photo.jpg is not a readable PNG or JPEG image"},
        BadInputCase{"unknown option",
                     {"run", Fixture("still-life"), "--frobnicate"},
                     "command line: --frobnicate: unknown option"},
        BadInputCase{"log level out of range",
                     {"run", Fixture("still-life"), "--log-level", "7"},
                     "command line: --log-level: expected a number from 0 to 3, got \"7\""}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) {
        // GoogleTest wants parameterized names made of letters, digits and underscores, and
        // distinct within the suite: "no capture.json" becomes no_capture_json.
        std::string name = info.param.what;
        for (char& c : name) {
            // isalnum is undefined for negative values, which a plain char may hold, hence the
            // cast.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Unlike the same bad input without --json, which leaves stdout empty, the error must appear there
// as a document, still with status 2.
TEST(CliBadInputJsonTest, ErrorIsAlsoTheJsonDocument)
{
    const CliOutcome outcome = RunOndrix({"run", Fixture("bad-width"), "--json"});
    EXPECT_EQ(outcome.status, 2);
    const nlohmann::json json = outcome.Json();
    // value() throws on anything but an object, so output that is not JSON has to stop the test
    // here, with the output shown.
    ASSERT_TRUE(json.is_object()) << outcome.out;
    EXPECT_NE(json.value("error", "").find("width: expected an integer"), std::string::npos) << outcome.out;
}

TEST(CliTimeoutTest, NoResultWithinTheTimeoutExitsWithOne)
{
    // The face service accepts every request and never answers, so the capture can never
    // be rated, whatever the rest of the library does.
    ScratchFolder folder;
    const std::string report = folder.Path() + "/report.png";
    const CliOutcome outcome = RunOndrix(
        {"run", Fixture("silent-faces"), "--json", "--timeout", "400", "--frame-interval", "0", "--report", report});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const nlohmann::json json = outcome.Json();
    ASSERT_TRUE(json.is_object()) << outcome.out;
    // The defaults passed to value() turn an absent key into an ordinary mismatch instead of an
    // exception.
    EXPECT_EQ(json.value("error", ""), "no result within the timeout");
    EXPECT_EQ(json.value("frames", 0), 6);
    // The report is still written, whole, and nothing else is left behind.
    EXPECT_EQ(ReadFile(report).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Comparing the whole list catches any extra file beside the report. With a single expected
    // name, the unspecified order of Files() does not matter.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"report.png"});
}

TEST(CliHandWrittenBundleTest, StillLifeIsRatedBySharpness)
{
    // A library that lacks one of the needed nodes skips the test instead of failing it, and the
    // skip message lists the absent names.
    const auto missing = MissingNodes(kPeopleNodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    const CliOutcome outcome = RunOndrix({"run", Fixture("still-life"), "--json", "--frame-interval", "10"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json json = outcome.Json();
    // Nobody in the picture: the three sharpest frames, the checkerboard frame first.
    EXPECT_EQ(json["mode"], "non-support");
    // Stops the test before the first element is read from an empty list.
    ASSERT_FALSE(json["bestFrames"].empty());
    EXPECT_EQ(json["bestFrames"][0], 4);
    EXPECT_EQ(json["frames"], 6);
    // The values under "keys" are strings even where they hold numbers, so they are compared with
    // "9" and not 9.
    EXPECT_EQ(json["keys"]["BESTMOMENT_TASK"], "9");
    // The count is checked against the list in the same document, not against a fixed number:
    // three best frames require "3".
    EXPECT_EQ(json["keys"]["BestMomentFrameCount"], std::to_string(json["bestFrames"].size()));
    EXPECT_EQ(json["keys"]["DisplayFrameCount"], std::to_string(json["displayFrames"].size()));
}

struct ScenarioCase {
    const char* scenario;
    // How many frames the rendered bundle must hold, checked before the capture is replayed.
    size_t frames;
    // Points to one of the shared lists, which live as long as the program; the list is read only
    // when the test runs.
    const std::vector<std::string>* nodes;
};

class CliScenarioTest : public ::testing::TestWithParam<ScenarioCase> {};

// Renders a scenario into a bundle, replays that bundle and compares the recommendation with the
// ground truth stored in its capture.json. The expected mode and frame thus come from the bundle
// and are not repeated in the table of cases.
TEST_P(CliScenarioTest, RecommendsTheGroundTruthByTheExpectedPath)
{
    ScratchFolder folder;
    const CliOutcome synth = RunOndrix({"synth", GetParam().scenario, folder.Path(), "--quiet"});
    ASSERT_EQ(synth.status, 0) << synth.err;
    const nlohmann::json bundle = nlohmann::json::parse(ReadFile(folder.Path() + "/capture.json"));
    ASSERT_EQ(bundle["frames"].size(), GetParam().frames);
    const nlohmann::json truth = bundle["groundTruth"];
    // The document is const, and reading an absent key from a const document with [] is not
    // allowed, so the presence of both keys is settled first.
    ASSERT_TRUE(truth.contains("frame") && truth.contains("mode")) << truth.dump();

    // Asked only after the bundle has been checked, so rendering is tested even where the library
    // lacks the nodes for the replay.
    const auto missing = MissingNodes(*GetParam().nodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json json = outcome.Json();
    EXPECT_EQ(json["mode"], truth["mode"]) << outcome.out;
    // The place in bestFrames where the true frame is expected; a bundle that gives no rank means
    // the first place, 0.
    const size_t rank = truth.value("rank", 0);
    // The list must reach that place: rank 1 needs at least two best frames.
    ASSERT_GT(json["bestFrames"].size(), rank) << outcome.out;
    // The frame may miss the truth by up to the tolerance on either side: with a true frame of 30
    // and a tolerance of 2, 28 to 32 pass.
    EXPECT_LE(std::abs(json["bestFrames"][rank].get<int>() - truth["frame"].get<int>()), truth["tolerance"].get<int>())
        << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CliScenarioTest,
                         ::testing::Values(ScenarioCase{"jump", 60, &kPeopleNodes},
                                           ScenarioCase{"smiling-portrait", 45, &kPeopleNodes},
                                           ScenarioCase{"group-of-faces", 45, &kPeopleNodes},
                                           ScenarioCase{"pet-capture", 45, &kPetNodes},
                                           ScenarioCase{"fireworks", 45, &kPeopleNodes}),
                         [](const ::testing::TestParamInfo<ScenarioCase>& info) {
                             // Hyphens are not valid in test names, so smiling-portrait is listed
                             // as smiling_portrait.
                             std::string name = info.param.scenario;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// Rendering twice into different folders also shows that neither the folder's path nor the time of
// rendering gets into the compared files.
TEST(CliSynthTest, RendersTheSameBundleEveryTime)
{
    ScratchFolder first;
    ScratchFolder second;
    ASSERT_EQ(RunOndrix({"synth", "jump", first.Path(), "--quiet"}).status, 0);
    ASSERT_EQ(RunOndrix({"synth", "jump", second.Path(), "--quiet"}).status, 0);
    EXPECT_EQ(ReadFile(first.Path() + "/capture.json"), ReadFile(second.Path() + "/capture.json"));
    // A sample of the 60 frames, numbered from 0: the first, one from the second half and the
    // last.
    for (const char* frame : {"/frame_000.png", "/frame_036.png", "/frame_059.png"}) {
        const std::string bytes = ReadFile(first.Path() + frame);
        // ReadFile gives an empty string for a file that is not there, so without this check two
        // absent frames would count as equal.
        EXPECT_FALSE(bytes.empty()) << frame;
        EXPECT_EQ(bytes, ReadFile(second.Path() + frame)) << frame;
    }
    // Every frame differs from the others (sensor noise), so each request finds its frame.
    EXPECT_NE(ReadFile(first.Path() + "/frame_000.png"), ReadFile(first.Path() + "/frame_001.png"));
}

// Compares the angle measured from the picture with the one the synth command recorded when
// drawing it.
TEST(CliPhotoTest, TiltedHorizonReportsTheDrawnAngle)
{
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "--quiet"}).status, 0);
    const nlohmann::json sidecar = nlohmann::json::parse(ReadFile(folder.Path() + "/photo.json"));
    const float expected = sidecar["groundTruth"]["horizonAdjustResult"].get<float>();
    // Pins the recorded angle itself before any skip, so a change in the scenario shows up here
    // and not as a measuring error below.
    EXPECT_FLOAT_EQ(expected, -4.0f);
    const auto missing = MissingNodes(kPhotoNodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    const std::string report = folder.Path() + "/horizon.png";
    const CliOutcome outcome = RunOndrix({"photo", folder.Path() + "/photo.png", "--json", "--report", report});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json json = outcome.Json();
    EXPECT_EQ(json["result"], 0);
    EXPECT_EQ(json["keys"]["PHOTO_SMART_PROCESS_TASK"], "5") << outcome.out;
    // An absent key gives an empty string, which the pattern below rejects.
    const std::string angle = json["keys"].value("HorizonAdjustResult", "");
    // regex_match has to cover the whole text: -4.012345 passes, while -4.0 fails for want of six
    // decimals.
    EXPECT_TRUE(std::regex_match(angle, std::regex("-?[0-9]+\\.[0-9]{6}"))) << angle;
    // Accepts any angle from -4.5 to -3.5.
    EXPECT_NEAR(std::stod(angle), expected, 0.5) << outcome.out;
    // These eight bytes are the PNG signature, which identifies the report's format without
    // decoding it.
    EXPECT_EQ(ReadFile(report).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(CliPhotoTest, WithoutSidecarScenesAreEmptyAndTheHorizonIsStillMeasured)
{
    const auto missing = MissingNodes(kPhotoNodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "--quiet"}).status, 0);
    // Renaming takes the sidecar away from the name it was written under and leaves the picture
    // untouched. If the rename failed, the run would still have its answers and the test would
    // prove nothing, hence the assertion.
    ASSERT_EQ(std::rename((folder.Path() + "/photo.json").c_str(), (folder.Path() + "/answers.txt").c_str()), 0);
    const CliOutcome outcome = RunOndrix({"photo", folder.Path() + "/photo.png", "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // An empty scene answer reads as "OTHER", which lets the chain go on to the horizon.
    EXPECT_EQ(outcome.Json()["keys"]["PHOTO_SMART_PROCESS_TASK"], "5") << outcome.out;
}

TEST(CliDeterminismTest, SamePhotoGivesTheSameJson)
{
    const auto missing = MissingNodes(kPhotoNodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "--quiet"}).status, 0);
    // Each run is a process of its own, so nothing held in memory can carry over from the first to
    // the second.
    const CliOutcome first = RunOndrix({"photo", folder.Path() + "/photo.png", "--json"});
    const CliOutcome second = RunOndrix({"photo", folder.Path() + "/photo.png", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(WithoutTimings(first.Json()), WithoutTimings(second.Json()));
}

// The photo test's counterpart for a whole capture: apart from the elapsed time and the notes, no
// part of the document may depend on how the replay was timed.
TEST(CliDeterminismTest, SameCaptureGivesTheSameJson)
{
    const auto missing = MissingNodes(kPeopleNodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "group-of-faces", folder.Path(), "--quiet"}).status, 0);
    const CliOutcome first = RunOndrix({"run", folder.Path(), "--json"});
    const CliOutcome second = RunOndrix({"run", folder.Path(), "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    // Checking both statuses first makes a failed run report its stderr, instead of surfacing as
    // an error in the comparison.
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(WithoutTimings(first.Json()), WithoutTimings(second.Json()));
}

}  // namespace
}  // namespace ondrix_cli_test
