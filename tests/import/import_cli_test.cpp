// `ondrix import` run as a user runs it, on the real test footage: windowing, sizes, the
// labels that say where answers came from, determinism and every kind of bad source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "cli/cli_runner.h"
#include "import/footage.h"

namespace ondrix_cli_test {
namespace {

using ondrix_import_test::Footage;

// Parses the bundle's description as the import left it on disk. Malformed JSON throws here, which
// fails the calling test.
nlohmann::json Capture(const std::string& bundle)
{
    return nlohmann::json::parse(ReadFile(bundle + "/capture.json"));
}

// Lists the origins in frame order. Comparing the whole list checks the number of frames and their
// order along with the sources.
std::vector<std::string> Origins(const nlohmann::json& capture)
{
    std::vector<std::string> origins;
    for (const auto& frame : capture["frames"]) {
        origins.push_back(frame["origin"]);
    }
    return origins;
}

// Builds the origin texts expected for frames of the video. The number is the position in the
// source and not in the bundle: with --start 100 the bundle's first frame has an origin ending in
// "frame 100".
std::vector<std::string> VideoFrames(const std::vector<int>& numbers)
{
    std::vector<std::string> origins;
    for (int n : numbers) {
        origins.push_back(Footage("vtest.avi") + " frame " + std::to_string(n));
    }
    return origins;
}

// One way of choosing a window, as command line options, with the source frames it must select.
struct WindowCase {
    const char* what;
    std::vector<std::string> options;
    std::vector<int> frames;  // the source frames the bundle must hold
};

class ImportWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ImportWindowTest, TakesTheFramesAsked)
{
    ScratchFolder scratch;
    std::vector<std::string> args = {"import", Footage("vtest.avi"), scratch.Path() + "/b", "--quiet"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const CliOutcome outcome = RunOndrix(args);
    // Stops here on failure, since a failed import leaves no capture.json worth reading; the error
    // text goes into the report.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Origins(Capture(scratch.Path() + "/b")), VideoFrames(GetParam().frames));
}

// Frame numbers starting at first and going up by step: Range(0, 75, 1) ends at 74. A count of 0
// gives an empty list.
std::vector<int> Range(int first, int count, int step)
{
    std::vector<int> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(first + i * step);
    }
    return frames;
}

// Times turn into frame indices through the video's 10 fps: 12.5 s is frame 125, and 1:01 is 61 s,
// so frame 610. With a step, the count is of frames kept and not of frames passed over: 4 frames
// from 7 in steps of 5 end at 7 + 3 * 5 = 22. With no options, the window starts at frame 0 and
// stops at 75 frames.
INSTANTIATE_TEST_SUITE_P(Cases, ImportWindowTest,
                         ::testing::Values(WindowCase{"from a frame index", {"--start", "100", "--frames", "3"},
                                                      {100, 101, 102}},
                                           WindowCase{"with a step", {"--start", "7", "--frames", "4", "--step", "5"},
                                                      {7, 12, 17, 22}},
                                           WindowCase{"from a time at 10 fps", {"--start", "12.5s", "--frames", "2"},
                                                      {125, 126}},
                                           WindowCase{"from minutes and seconds", {"--start", "1:01", "--frames", "1"},
                                                      {610}},
                                           WindowCase{"795 frames windowed to 75 by default", {}, Range(0, 75, 1)}));

TEST(ImportTest, ImportedVideoRunsWithLabelsSayingWhereAnswersCameFrom)
{
    ScratchFolder scratch;
    const std::string plain = scratch.Path() + "/plain";
    const std::string detected = scratch.Path() + "/detected";
    // The same window is imported twice, without and with detectors, so differences between the
    // two bundles' runs come from the answers and not from the pictures.
    ASSERT_EQ(RunOndrix({"import", Footage("vtest.avi"), plain, "--start", "100", "--frames", "6", "--quiet"}).status, 0);
    const CliOutcome imported = RunOndrix(
        {"import", Footage("vtest.avi"), detected, "--start", "100", "--frames", "6", "--detect", "local", "--quiet"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The summary is expected on standard output even with --quiet. Its Answers line names a
    // source for each service: actions are "estimated" because they are worked out from poses, and
    // services without a local detector say "none".
    EXPECT_NE(imported.out.find("Imported 6 frames (768x576) into " + detected), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("Scene: people\n"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("Answers: faceStory local, objectDetection local, poseEstimation local, "
                                "actionDetection estimated, sceneRecognition none, petLocation local, "
                                "petAttribute none"),
              std::string::npos)
        << imported.out;

    const nlohmann::json withoutAnswers =
        RunOndrix({"run", plain, "--json", "--quiet", "--frame-interval", "0"}).Json();
    // Without answers the run still completes and gives its reason in nonSupport, so having no
    // answers can be told from having found nobody.
    EXPECT_EQ(withoutAnswers["answers"]["faceStory"], "none");
    EXPECT_EQ(withoutAnswers["answers"]["objectDetection"], "none");
    EXPECT_EQ(withoutAnswers["mode"], "non-support");
    EXPECT_EQ(withoutAnswers["nonSupport"], "no-person-answers");

    const nlohmann::json local = RunOndrix({"run", detected, "--json", "--quiet", "--frame-interval", "0"}).Json();
    EXPECT_EQ(local["answers"]["faceStory"], "local");
    EXPECT_EQ(local["answers"]["objectDetection"], "local");
    EXPECT_EQ(local["answers"]["poseEstimation"], "local");
    EXPECT_NE(local["mode"], "non-support") << local.dump();
    size_t persons = 0;
    size_t poses = 0;
    const nlohmann::json capture = Capture(detected);
    for (const auto& frame : capture["frames"]) {
        // A frame may lack the key when nothing was found in it; value() then supplies an empty
        // array and the frame counts as zero.
        for (const auto& object : frame.value("objects", nlohmann::json::array())) {
            // The label is accepted as the number 1 or as the name "person". Comparing a JSON
            // string with a number is simply false, so testing both forms can't throw.
            persons += (object["label"] == 1 || object["label"] == "person") ? 1 : 0;
        }
        poses += frame.value("persons", nlohmann::json::array()).size();
        EXPECT_TRUE(frame.value("actions", nlohmann::json::array()).empty()) << "walking is no jump";
    }
    // Summed over the 6 frames, so at least 18 in total; a single frame may hold fewer if others
    // make up for it.
    EXPECT_GE(persons, 6u * 3u) << "at least three pedestrians per frame";
    // Compares totals only. A person box without key points, or key points without a box, would
    // make the two counts differ.
    EXPECT_EQ(poses, persons) << "every person box kept has the key points that confirmed it";

    // Detecting at run time gives the same answers as recording them at import.
    const nlohmann::json atRun =
        RunOndrix({"run", plain, "--json", "--quiet", "--frame-interval", "0", "--detect", "local"}).Json();
    // The runs read different bundles, one with stored answers and one without, so only the parts
    // that depend on the answers are compared and not the whole documents.
    EXPECT_EQ(atRun["answers"], local["answers"]);
    EXPECT_EQ(atRun["bestFrames"], local["bestFrames"]);
    EXPECT_EQ(atRun["mode"], local["mode"]);
}

TEST(ImportTest, PhotosOfACatBecomeAPetCaptureUnlessPeopleAreAsked)
{
    ScratchFolder scratch;
    const std::string photos = scratch.Path() + "/photos";
    ASSERT_EQ(std::system(("mkdir -p " + photos).c_str()), 0);
    // One photo under three names gives a folder of three images, with the same cat in each frame.
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        WriteFile(photos + "/" + name, ReadFile(Footage("chelsea.png")));
    }
    const std::string pets = scratch.Path() + "/pets";
    const CliOutcome automatic = RunOndrix({"import", photos, pets, "--detect", "local", "--json", "--quiet"});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    // No --scene is given, so the choice rests on what the detectors found in the photos.
    EXPECT_EQ(automatic.Json()["scene"], "pets");
    EXPECT_EQ(SchemaViolation(automatic.Json()), "");
    // The scene is stored in the bundle. The run below gets no scene option and still reports a
    // pet capture, so it must take the choice from here.
    EXPECT_EQ(Capture(pets)["bestMomentScene"], 1);
    const CliOutcome run = RunOndrix({"run", pets, "--quiet", "--frame-interval", "0"});
    EXPECT_NE(run.out.find("pet capture"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("petLocation local"), std::string::npos) << run.out;

    // The same photos and detectors again, with the scene given: an explicit --scene must win over
    // what the detectors see.
    const std::string people = scratch.Path() + "/people";
    const CliOutcome asked =
        RunOndrix({"import", photos, people, "--detect", "local", "--scene", "people", "--json", "--quiet"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.Json()["scene"], "people");
    // A people capture is marked by leaving the key out and not by another value, so code reading
    // the bundle has to treat a missing key as people.
    EXPECT_FALSE(Capture(people).contains("bestMomentScene"));

    // Without detectors nothing shows a pet: people, as before there was a choice.
    const std::string plain = scratch.Path() + "/plain";
    ASSERT_EQ(RunOndrix({"import", photos, plain, "--quiet"}).status, 0);
    EXPECT_FALSE(Capture(plain).contains("bestMomentScene"));
}

TEST(ImportTest, RecordedAnswersAreLabelledRecordedAndTheirEmptinessExplained)
{
    ScratchFolder scratch;
    const std::string bundle = scratch.Path() + "/b";
    ASSERT_EQ(RunOndrix({"import", Footage("vtest.avi"), bundle, "--frames", "3", "--quiet"}).status, 0);
    nlohmann::json capture = Capture(bundle);
    // An empty array means that a service answered and found nothing; a missing key means that it
    // gave no answer. Only faces and objects are added here, so those two must read "recorded"
    // while poses stay "none".
    for (auto& frame : capture["frames"]) {
        frame["faces"] = nlohmann::json::array();
        frame["objects"] = nlohmann::json::array();
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next command reads it.
    std::ofstream(bundle + "/capture.json") << capture.dump();
    const CliOutcome outcome = RunOndrix({"run", bundle, "--quiet", "--frame-interval", "0"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Answers: faceStory recorded, objectDetection recorded, poseEstimation none"),
              std::string::npos)
        << outcome.out;
    // The run succeeds with empty answers, and this note tells the user why no person was rated.
    EXPECT_NE(outcome.out.find("Nobody found: the recorded answers hold nobody the library could rate"),
              std::string::npos)
        << outcome.out;
}

TEST(ImportTest, ImportingAndReplayingTwiceGivesIdenticalResults)
{
    ScratchFolder scratch;
    // The bundles are in different folders, so equal capture.json files also show that the output
    // path isn't written into them.
    std::vector<std::string> bundles = {scratch.Path() + "/one", scratch.Path() + "/two"};
    for (const auto& bundle : bundles) {
        ASSERT_EQ(RunOndrix({"import", Footage("vtest.avi"), bundle, "--start", "40", "--frames", "4", "--detect",
                             "local", "--quiet"})
                      .status,
                  0);
    }
    // Samples the first and the last of the four frames along with the description. The comparison
    // is byte for byte, so the PNG encoding must be repeatable too, not just the pixels.
    for (const std::string file : {"capture.json", "f000.png", "f003.png"}) {
        EXPECT_EQ(ReadFile(bundles[0] + "/" + file), ReadFile(bundles[1] + "/" + file)) << file;
    }
    // Timings, and the notes that name timing-dependent library warnings, may differ.
    const nlohmann::json first = RunOndrix({"run", bundles[0], "--json", "--quiet", "--frame-interval", "0"}).Json();
    // Replays the same bundle as the run before, so this checks the replay by itself, apart from
    // the import compared above.
    const nlohmann::json second = RunOndrix({"run", bundles[0], "--json", "--quiet", "--frame-interval", "0"}).Json();
    EXPECT_EQ(WithoutTimings(first), WithoutTimings(second));
}

TEST(ImportTest, FolderOfPhotosOfMixedAndOddSizesBecomesOneCaptureSize)
{
    ScratchFolder scratch;
    const std::string photos = scratch.Path() + "/photos";
    ASSERT_EQ(std::system(("mkdir -p " + photos).c_str()), 0);
    // Real photos: messi5.jpg cut to an odd 547x341, then two of other sizes.
    const cv::Mat messi = cv::imread(Footage("messi5.jpg"));
    // The cut is a view into the loaded photo and copies no pixels; imwrite only reads from it. As
    // a.png it comes first in the capture, and its size, made even, becomes the size of the whole
    // capture: 547x341 gives 546x340.
    ASSERT_TRUE(cv::imwrite(photos + "/a.png", messi(cv::Rect(0, 0, 547, 341))));
    ASSERT_TRUE(cv::imwrite(photos + "/b.png", cv::imread(Footage("facereg.jpg"))));
    ASSERT_TRUE(cv::imwrite(photos + "/c.png", cv::imread(Footage("basketball1.png"))));
    // A file that is no image must be counted and skipped in a folder, whereas the same kind of
    // file given directly as the source is an error.
    std::ofstream(photos + "/notes.txt") << "not an image";
    // Run without --quiet because the notes on standard error are what is checked next.
    const CliOutcome outcome = RunOndrix({"import", photos, scratch.Path() + "/b", "--detect", "local"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("odd sides: frames cropped from 547x341 to 546x340"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(photos + "/b.png is 200x200; scaled and cropped to the capture's 546x340"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("skipped 1 files that are not images"), std::string::npos) << outcome.err;
    const nlohmann::json capture = Capture(scratch.Path() + "/b");
    EXPECT_EQ(capture["width"], 546);
    EXPECT_EQ(capture["height"], 340);
    // Frames follow the order of the file names, and the origins keep the photos' own paths
    // although the bundle's images are named f000.png and so on.
    EXPECT_EQ(Origins(capture), (std::vector<std::string>{photos + "/a.png", photos + "/b.png", photos + "/c.png"}));
    // Opens the written images, since capture.json could state the right size while the frames
    // themselves still differ.
    for (const std::string frame : {"f000.png", "f001.png", "f002.png"}) {
        const cv::Mat image = cv::imread(scratch.Path() + "/b/" + frame);
        EXPECT_EQ(image.size(), cv::Size(546, 340)) << frame;
    }
    // Only the first frame is checked: it comes from the photo that was merely cropped and not
    // scaled.
    EXPECT_EQ(capture["frames"][0]["faces"].size(), 1u) << "the player's face";

    const nlohmann::json result =
        RunOndrix({"run", scratch.Path() + "/b", "--json", "--quiet", "--frame-interval", "0"}).Json();
    EXPECT_EQ(result["answers"]["faceStory"], "local");
    EXPECT_EQ(result["result"], 0);
}

TEST(ImportTest, MaxSideScalesDownKeepingTheAspect)
{
    ScratchFolder scratch;
    const CliOutcome outcome = RunOndrix(
        {"import", Footage("vtest.avi"), scratch.Path() + "/b", "--frames", "2", "--max-side", "385", "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json result = outcome.Json();
    EXPECT_EQ(result["frames"], 2);
    // 385 is odd on purpose, to bring in both steps. 576 * 385 / 768 = 288.75 rounds to 289, and
    // each odd side then loses one pixel, which leaves 384x288. The stored side can thus be one
    // less than --max-side allows.
    EXPECT_EQ(result["width"], 384);
    EXPECT_EQ(result["height"], 288);
    EXPECT_EQ(result["answers"]["faceStory"], "none") << "no detectors without --detect local";
    // 768x576 to 385x289, then cropped to even sides.
    EXPECT_NE(outcome.err.find("frames scaled from 768x576 to 385x289 (longer side at most 385); odd sides: frames cropped "
                               "from 385x289 to 384x288"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(Capture(scratch.Path() + "/b")["width"], 384);
}

TEST(PhotoTest, OddSidedPhotosAreCroppedAndSeveralRunInOneCall)
{
    ScratchFolder scratch;
    const std::string odd = scratch.Path() + "/odd.png";
    // Both sides are odd, so the crop to even sides must act on width and height alike.
    ASSERT_TRUE(cv::imwrite(odd, cv::imread(Footage("messi5.jpg"))(cv::Rect(0, 0, 547, 341))));
    // Two photos in one call, the second with even sides, to check that neither the results nor
    // the notes get mixed up between them.
    const CliOutcome outcome = RunOndrix({"photo", odd, Footage("facereg.jpg"), "--json-lines", "--detect", "local"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // One document per photo and line, in the order given.
    std::vector<nlohmann::json> photos;
    std::istringstream lines(outcome.out);
    // Each line must be a whole JSON document by itself; one spread over several lines would make
    // parse throw. The count checked after the loop catches a missing or an extra document.
    for (std::string line; std::getline(lines, line);) {
        photos.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(photos.size(), 2u) << outcome.out;
    EXPECT_EQ(photos[0]["input"], odd);
    EXPECT_EQ(photos[1]["input"], Footage("facereg.jpg"));
    for (const auto& photo : photos) {
        EXPECT_EQ(photo["result"], 0);
        EXPECT_EQ(photo["answers"]["faceStory"], "local");
        // The values under keys are strings, hence "2" in quotes; a comparison with the number 2
        // would fail.
        EXPECT_EQ(photo["keys"]["SaturationValue"], "2") << "faces found, so the library lowers saturation";
        EXPECT_EQ(photo["decoded"]["scenes"], nlohmann::json::array()) << "no scene answers were given";
    }
    EXPECT_NE(outcome.err.find(odd + " is 547x341; cropped to 546x340 (4:2:0 needs even sides)"), std::string::npos)
        << outcome.err;
}

// One source the import must turn down, with the options used and the error expected. A message
// that starts with ':' gets the source's path put in front, because the scratch folder isn't known
// when the cases are listed.
struct BadSourceCase {
    const char* what;
    std::string source;  // relative to the scratch folder when it does not start with '/'
    std::vector<std::string> options;
    std::string message;
};

class BadSourceTest : public ::testing::TestWithParam<BadSourceCase> {
protected:
    // Runs before each case, so a case finds freshly made sources and an output folder that no
    // other case has written to.
    void SetUp() override
    {
        const std::string folder = scratch_.Path();
        ASSERT_EQ(std::system(("mkdir -p " + folder + "/empty").c_str()), 0);
        std::ofstream(folder + "/text.avi") << "this is neither an image nor a video\n";
        const std::string jpeg = ReadFile(Footage("messi5.jpg"));
        // The first half keeps the JPEG's opening bytes, so the file is still recognised as a JPEG
        // and must be refused for ending early and not for being unknown. Binary mode keeps the
        // bytes unchanged.
        std::ofstream(folder + "/cut.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
    }
    ScratchFolder scratch_;
};

TEST_P(BadSourceTest, ExitsWithTwoAndAClearMessage)
{
    const BadSourceCase& c = GetParam();
    // Footage paths count as absolute by their leading '/'; other names are looked up in the
    // scratch folder filled by SetUp.
    const std::string source = c.source[0] == '/' ? c.source : scratch_.Path() + "/" + c.source;
    std::vector<std::string> args = {"import", source, scratch_.Path() + "/out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliOutcome outcome = RunOndrix(args);
    EXPECT_EQ(outcome.status, 2) << c.what << ": " << outcome.err;
    const std::string message = c.message[0] == ':' ? source + c.message : c.message;
    EXPECT_NE(outcome.err.find("ondrix: " + message), std::string::npos) << c.what << ": " << outcome.err;
    // The exit status alone would not show a half-written result, so the output folder is checked
    // for a capture.json as well.
    EXPECT_FALSE(std::ifstream(scratch_.Path() + "/out/capture.json").good()) << "nothing written";
}

// The video's last frame is 794. Ten frames from 790 would run to 799, and the message names the
// first one missing, 795. Started at 800, the window fails at its first frame. The last two cases
// use the truncated cut.jpg and still expect the message about the option, so a wrong option must
// be reported before the image's damage. 76 is the smallest count above the limit of 75.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSourceTest,
    ::testing::Values(
        BadSourceCase{"missing file", "nothing-here.mp4", {}, ": no such file or folder"},
        BadSourceCase{"neither image nor video", "text.avi", {}, ": is neither an image nor a video OpenCV can read"},
        BadSourceCase{"empty folder", "empty", {}, ": holds no images"},
        BadSourceCase{"truncated image", "cut.jpg", {}, ": is a truncated JPEG image (it ends early)"},
        BadSourceCase{"video shorter than asked",
                      Footage("vtest.avi"),
                      {"--start", "790", "--frames", "10"},
                      ": the video is shorter than asked: it ends after frame 794, the window needs frame 795 "
                      "(start 790, 10 frames, step 1)"},
        BadSourceCase{"start past the end of the video",
                      Footage("vtest.avi"),
                      {"--start", "800"},
                      ": the video is shorter than asked: it ends after frame 794, the window needs frame 800 "
                      "(start 800, 1 frame, step 1)"},
        BadSourceCase{"too many frames", Footage("vtest.avi"), {"--frames", "76"},
                      "command line: --frames: expected a number from 1 to 75, got \"76\""},
        BadSourceCase{"a time for images", "cut.jpg", {"--start", "2s"},
                      "command line: --start: a time needs a video; give images a frame index"},
        BadSourceCase{"an unknown scene", "cut.jpg", {"--scene", "birds"},
                      "command line: --scene: expected people, pets or auto, got \"birds\""}));

}  // namespace
}  // namespace ondrix_cli_test

namespace ondrix_cli_test {
namespace {

TEST(DetectLocalTest, RecordedAnswersAreKeptAndOnlyTheMissingServicesDetected)
{
    // The smiling-portrait scenario records faces, objects and scenes but no pet faces.
    ScratchFolder scratch;
    ASSERT_EQ(RunOndrix({"synth", "smiling-portrait", scratch.Path(), "--quiet"}).status, 0);
    // The run without detectors is the reference: adding --detect local may fill gaps but must not
    // change what the recorded answers lead to.
    const nlohmann::json recorded = RunOndrix({"run", scratch.Path(), "--json", "--quiet", "--frame-interval", "0"}).Json();
    // --quiet is left out here because the note about the detectors' findings on standard error is
    // checked at the end.
    const CliOutcome detected =
        RunOndrix({"run", scratch.Path(), "--json", "--frame-interval", "0", "--detect", "local"});
    ASSERT_EQ(detected.status, 0) << detected.err;
    const nlohmann::json local = detected.Json();
    EXPECT_EQ(local["answers"]["faceStory"], "recorded");
    EXPECT_EQ(local["answers"]["petLocation"], "local");
    // Compared with the reference run and not with a fixed word, so the test holds whether or not
    // the scenario records poses.
    EXPECT_EQ(local["answers"]["poseEstimation"], recorded["answers"]["poseEstimation"]);
    EXPECT_EQ(local["bestFrames"], recorded["bestFrames"]) << "the recorded faces still decide";
    EXPECT_EQ(local["mode"], recorded["mode"]);
    EXPECT_NE(detected.err.find("ondrix: note: the local detectors found "), std::string::npos) << detected.err;
}

TEST(DetectLocalTest, ActionsEstimatedFromRecordedPosesFindTheJump)
{
    // The jump scenario's recorded actions taken out: its poses alone must now lead the
    // library to the jump and to its top (frame 36), as the recorded actions do.
    ScratchFolder scratch;
    ASSERT_EQ(RunOndrix({"synth", "jump", scratch.Path(), "--quiet"}).status, 0);
    nlohmann::json capture = Capture(scratch.Path());
    for (auto& frame : capture["frames"]) {
        // Erases the key instead of storing an empty array, which would count as a recorded answer
        // that found no action and leave nothing to estimate.
        frame.erase("actions");
    }
    WriteFile(scratch.Path() + "/capture.json", capture.dump());
    const nlohmann::json without =
        RunOndrix({"run", scratch.Path(), "--json", "--quiet", "--frame-interval", "0"}).Json();
    EXPECT_EQ(without["answers"]["actionDetection"], "none");
    // Shows that the jump isn't found without actions. Only then does finding it in the second run
    // prove that the estimate did the work.
    EXPECT_NE(without["mode"], "action:jump-up");

    const CliOutcome estimated =
        RunOndrix({"run", scratch.Path(), "--json", "--quiet", "--frame-interval", "0", "--detect", "local"});
    ASSERT_EQ(estimated.status, 0) << estimated.err;
    const nlohmann::json result = estimated.Json();
    EXPECT_EQ(SchemaViolation(result), "");
    EXPECT_EQ(result["answers"]["actionDetection"], "estimated");
    EXPECT_EQ(result["answers"]["poseEstimation"], "recorded");
    EXPECT_EQ(result["mode"], "action:jump-up") << result.dump();
    // Must stop the test when the list is empty, since the next line reads its first element.
    ASSERT_FALSE(result["bestFrames"].empty());
    // Frame 36 is the top of the jump, so the estimate has to get the moment right and not just
    // the kind of action.
    EXPECT_EQ(result["bestFrames"][0], 36);
}

}  // namespace
}  // namespace ondrix_cli_test

namespace ondrix_cli_test {
namespace {

TEST(OddFrameTest, BundleFramesWithOddSidesAreCroppedWithANote)
{
    ScratchFolder scratch;
    const cv::Mat messi = cv::imread(Footage("messi5.jpg"));
    for (const std::string name : {"a.png", "b.png"}) {
        // 301x201 is odd on both sides; dropping one column and one row gives the 300x200 expected
        // below.
        ASSERT_TRUE(cv::imwrite(scratch.Path() + "/" + name, messi(cv::Rect(0, 0, 301, 201))));
    }
    // A minimal hand-written bundle that names its images and gives no size, so the size in the
    // output must come from the images after cropping.
    std::ofstream(scratch.Path() + "/capture.json") << R"({"frames": [{"image": "a.png"}, {"image": "b.png"}]})";
    const CliOutcome outcome = RunOndrix({"run", scratch.Path(), "--frame-interval", "0"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("(2 frames, 300x200, people capture)"), std::string::npos) << outcome.out;
    // The run puts this note on standard output as part of its report, while the import and photo
    // commands tested above write theirs to standard error.
    EXPECT_NE(outcome.out.find("Note: " + scratch.Path() + "/a.png is 301x201; cropped to 300x200 (4:2:0 needs even "
                               "sides)"),
              std::string::npos)
        << outcome.out;
}

}  // namespace
}  // namespace ondrix_cli_test

namespace ondrix_cli_test {
namespace {

// A way of damaging or extending an image file, and whether it must still be accepted. Bytes are
// first cut and then appended, so a case can do either or both.
struct CutCase {
    const char* what;
    std::string photo;    // in the test footage
    long keep;            // bytes kept: > 0 from the start; 0 or below, that many cut off the end
    std::string append;   // bytes added after that
    bool complete;
};

class CutImageTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutImageTest, TruncatedImagesAreRefusedAndTrailingDataIsNot)
{
    const CutCase& c = GetParam();
    ScratchFolder scratch;
    const std::string bytes = ReadFile(Footage(c.photo));
    // A keep of 0 takes the lower branch and cuts nothing, which leaves the whole file; -2 keeps
    // size - 2 bytes. The cut must be smaller than the file, or the unsigned subtraction wraps
    // around.
    const size_t keep = c.keep > 0 ? static_cast<size_t>(c.keep) : bytes.size() - static_cast<size_t>(-c.keep);
    const std::string path = scratch.Path() + "/" + c.photo;
    std::ofstream(path, std::ios::binary) << bytes.substr(0, keep) << c.append;
    const CliOutcome outcome = RunOndrix({"photo", path, "--quiet"});
    EXPECT_EQ(outcome.status, c.complete ? 0 : 2) << c.what << ": " << outcome.err;
    // Checks both directions: a damaged file must be called truncated, and a complete one must not
    // be, even if the command were to fail for another reason.
    EXPECT_EQ(outcome.err.find("is a truncated") != std::string::npos, !c.complete) << c.what << ": " << outcome.err;
}

// The negative cuts remove just the closing part: a JPEG's end marker is 2 bytes, and a PNG's IEND
// chunk is 12, made of length, type and checksum with no data. The appended video header contains
// zero bytes, so its length 12 is passed explicitly; without it the string would end at once. The
// literal is split after \x18 because the f that follows would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutImageTest,
    ::testing::Values(CutCase{"whole JPEG", "messi5.jpg", 0, "", true},
                      CutCase{"JPEG without its end marker", "messi5.jpg", -2, "", false},
                      CutCase{"JPEG cut in its coded data", "messi5.jpg", 40000, "", false},
                      CutCase{"JPEG followed by a motion photo's video", "messi5.jpg", 0,
                              std::string("\0\0\0\x18" "ftypmp42", 12) + std::string(400, 'v'), true},
                      CutCase{"whole PNG", "basketball1.png", 0, "", true},
                      CutCase{"PNG without its end chunk", "basketball1.png", -12, "", false},
                      CutCase{"PNG cut in its data", "basketball1.png", 60000, "", false},
                      CutCase{"PNG with bytes after its end", "basketball1.png", 0, "trailing", true}));

}  // namespace
}  // namespace ondrix_cli_test
