// The command-line conventions of ondrix, each run as a separate process: option forms,
// help and version, usage errors, failures found before any work, bad input with the file
// and field named, and every JSON document checked against the published schema.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {


// This also runs while the parameters of the suites below are built, which happens before any test
// body, so it must not depend on anything a test sets up.
std::string StillLife()
{
    return FixturePath("still-life");
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// every other character is replaced: "equals sign" becomes "equals_sign". Two descriptions in one
// suite that differ only in punctuation would end up with the same name, which GoogleTest refuses
// as a duplicate. The text is taken by value, so the caller's string stays as it was.
std::string TestName(std::string text)
{
    for (char& c : text) {
        // std::isalnum is undefined for most negative values and char may be signed, hence the
        // cast.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return text;
}

// A copy of the still-life bundle whose capture.json is `json`.
void WriteStillLife(const std::string& folder, const std::string& json)
{
    // Each name starts with a slash, so the folder must come without one at its end. All six
    // images are written whatever json refers to, so a fault under test lies in the JSON and not
    // in an absent still-life image.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "/f" + std::to_string(i) + ".nv21";
        WriteFile(folder + name, ReadFile(StillLife() + name));
    }
    WriteFile(folder + "/capture.json", json);
}

// The extra text goes inside the object of frame 0, after its image, so it must begin with a
// comma: , "number": 75 gives {"image": "f0.nv21", "number": 75}. The result includes the brackets
// of the array and can directly follow "frames": in a capture.
std::string StillLifeFrames(const std::string& extra = "")
{
    std::string frames;
    for (int i = 0; i < 6; ++i) {
        frames += std::string(i == 0 ? "" : ",") + "{\"image\": \"f" + std::to_string(i) + ".nv21\"" +
                  (i == 0 ? extra : "") + "}";
    }
    return "[" + frames + "]";
}

// ---- Option forms ---------------------------------------------------------------------

struct ConventionCase {
    const char* what;
    std::vector<std::string> args;
};

class CliOptionFormTest : public ::testing::TestWithParam<ConventionCase> {};

TEST_P(CliOptionFormTest, GivesTheSameDocumentAsTheLongForm)
{
    if (!MissingNodes(kPeopleNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    // Being static, the reference run happens once per process, at the first case that gets past
    // the skip, and later cases compare with the stored outcome. The status check after it is
    // repeated for each case, so a failed reference fails every case that reaches it.
    static const CliOutcome reference =
        RunOndrix({"run", StillLife(), "--json", "--quiet", "--timeout", "5000", "--frame-interval", "0"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const CliOutcome outcome = RunOndrix(GetParam().args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(WithoutTimings(outcome.Json()), WithoutTimings(reference.Json()));
    EXPECT_TRUE(outcome.err.empty()) << "--quiet keeps notes off stderr: " << outcome.err;
}

// The cases vary the order and the spelling of the same options, including -t5000 with the value
// attached to its short option. In the last case --timeout 1 comes before --timeout 5000, and the
// run must give the same document as with 5000 alone.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliOptionFormTest,
    ::testing::Values(
        ConventionCase{"equals sign", {"run", StillLife(), "--json", "--quiet", "--timeout=5000", "--frame-interval=0"}},
        ConventionCase{"options before the command",
                       {"--json", "--quiet", "--timeout", "5000", "run", "--frame-interval", "0", StillLife()}},
        ConventionCase{"short forms", {"-q", "-t", "5000", "run", StillLife(), "--json", "--frame-interval", "0"}},
        ConventionCase{"double dash ends the options",
                       {"run", "--json", "-q", "-t5000", "--frame-interval", "0", "--", StillLife()}},
        ConventionCase{"last of a repeated option wins",
                       {"run", StillLife(), "--json", "-q", "--timeout", "1", "--timeout", "5000",
                        "--frame-interval", "0"}}),
    [](const ::testing::TestParamInfo<ConventionCase>& info) { return TestName(info.param.what); });

TEST(CliUsageTest, WithoutArgumentsTheUsageGoesToStderrWithStatusTwo)
{
    const CliOutcome outcome = RunOndrix({});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    EXPECT_NE(outcome.err.find("Usage: ondrix [OPTIONS] [SUBCOMMAND]"), std::string::npos) << outcome.err;
    for (const char* command : {"run", "photo", "synth", "demo", "eval"}) {
        // The two leading spaces and the trailing one tie the match to an entry in the list of
        // commands, so a plain mention of the word, such as "run" after a single space, does not
        // count.
        EXPECT_NE(outcome.err.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
}

TEST(CliUsageTest, VersionNamesTheToolAndTheLibrary)
{
    const CliOutcome outcome = RunOndrix({"--version"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::string tool;
    std::string library;
    std::getline(lines, tool);
    std::getline(lines, library);
    EXPECT_EQ(tool, "ondrix 0.1.0");
    // With a start of 0, rfind can match at position 0 only, which makes this a prefix test. The
    // text in the brackets varies with where the library lies, so the next check looks only for
    // the end of its path.
    EXPECT_EQ(library.rfind("libondrix.so 0.1.0 (", 0), 0u) << library;
    EXPECT_NE(library.find("/libondrix.so)"), std::string::npos) << library;
}

TEST(CliUsageTest, EveryCommandHasItsOwnGeneratedHelp)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"run", "--frame-interval"}, {"photo", "--process-type"}, {"synth", "SCENARIO"},
        {"demo", "--keep"},          {"eval", "--shard"}};
    for (const auto& command : expected) {
        for (const std::string flag : {"--help", "-h"}) {
            const CliOutcome outcome = RunOndrix({command.first, flag});
            EXPECT_EQ(outcome.status, 0) << command.first;
            EXPECT_NE(outcome.out.find("Usage: ondrix " + command.first), std::string::npos) << outcome.out;
            EXPECT_NE(outcome.out.find(command.second), std::string::npos) << outcome.out;
            EXPECT_NE(outcome.out.find("--json-lines"), std::string::npos) << "common options listed";
        }
    }
}

// ---- Failures found before any work, and bad input ------------------------------------

struct EarlyFailureCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    // Compared for equality and not searched for, so a change of wording in the tool, however
    // small, needs the same change in the case.
    std::string message;  // the whole line on stderr, without "ondrix: "
};

class CliEarlyFailureTest : public ::testing::TestWithParam<EarlyFailureCase> {};

TEST_P(CliEarlyFailureTest, FailsWithItsReasonAndNothingElse)
{
    // There is no check for library nodes here: these commands must fail before any rating, so the
    // outcome should not depend on which nodes exist.
    const CliOutcome outcome = RunOndrix(GetParam().args);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
    EXPECT_EQ(outcome.err, "ondrix: " + GetParam().message + "\n");
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
}

// A shard number counts from 0, so a count of 2 allows 0 and 1, and 2/2 is refused by its first
// number. --report=/tmp usually names an existing folder, yet the message is about the extension,
// which decides the format. The case of the missing folder relies on /nonexistent being absent
// from the machine that runs the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliEarlyFailureTest,
    ::testing::Values(
        EarlyFailureCase{"report of an unknown format", {"run", StillLife(), "--report", "/tmp/r.txt"}, 2,
                         "command line: --report: \"/tmp/r.txt\": the extension gives the format; use .png, .jpg "
                         "or .jpeg"},
        EarlyFailureCase{"report into a missing folder", {"run", StillLife(), "-r", "/nonexistent/r.png"}, 2,
                         "command line: --report: \"/nonexistent/r.png\": no such folder: /nonexistent"},
        EarlyFailureCase{"report without an extension", {"run", StillLife(), "--report=/tmp"}, 2,
                         "command line: --report: \"/tmp\": the extension gives the format; use .png, .jpg or "
                         ".jpeg"},
        EarlyFailureCase{"unknown option before the command", {"--frobnicate", "run", StillLife()}, 2,
                         "command line: --frobnicate: unknown option"},
        EarlyFailureCase{"run without a bundle", {"run"}, 2,
                         "command line: run: expected BUNDLE..., got 0 arguments; see ondrix run --help"},
        EarlyFailureCase{"synth with one argument", {"synth", "jump"}, 2,
                         "command line: synth: expected SCENARIO DIR, got 1 argument; see ondrix synth --help"},
        EarlyFailureCase{"jobs of zero", {"run", StillLife(), "-j", "0"}, 2,
                         "command line: --jobs: expected a number from 1 to 256, got \"0\""},
        EarlyFailureCase{"shard beyond its count", {"eval", StillLife(), "--shard", "2/2"}, 2,
                         "command line: --shard: expected a number from 0 to 1, got \"2\""}),
    [](const ::testing::TestParamInfo<EarlyFailureCase>& info) { return TestName(info.param.what); });

// Bundles and photos written by the test, each with one fault.
struct BadBundleCase {
    const char* what;
    std::string captureJson;  // "" keeps the still-life capture.json
    std::string message;      // after "<folder>/capture.json: "
};

class CliBadBundleTest : public ::testing::TestWithParam<BadBundleCase> {};

TEST_P(CliBadBundleTest, ExitsWithTwoNamingTheFileAndTheField)
{
    ScratchFolder folder;
    WriteStillLife(folder.Path(), GetParam().captureJson);
    // There is no skip for missing nodes: the fault must be reported from the bundle's own
    // description, before a node's result is needed.
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--frame-interval", "0", "--timeout", "2000"});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err, "ondrix: " + folder.Path() + "/capture.json: " + GetParam().message + "\n");
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadBundleTest,
    ::testing::Values(
        BadBundleCase{"misspelt frame field",
                      R"({"width": 64, "height": 48, "frames": )" + StillLifeFrames(R"(, "facez": [])") + "}",
                      "frames[0].facez: unknown field; did you mean \"faces\"?"},
        BadBundleCase{"misspelt capture field",
                      R"({"widht": 64, "height": 48, "frames": )" + StillLifeFrames() + "}",
                      "widht: unknown field; did you mean \"width\"?"},
        BadBundleCase{"misspelt service field",
                      R"({"width": 64, "height": 48, "services": {"faceStory": {"delay": 4}}, "frames": )" +
                          StillLifeFrames() + "}",
                      "services.faceStory.delay: unknown field; did you mean \"delayMs\"?"},
        BadBundleCase{"number that overflows",
                      "{\"width\": 64,\n \"height\": 1e400, \"frames\": " + StillLifeFrames() + "}",
                      "height: the number 1e400 (line 2) is out of range; numbers must fit a double"},
        BadBundleCase{"number of fifty thousand digits that overflows",
                      "{\"width\": 64,\n \"height\": 1" + std::string(50000, '0') + "e999, \"frames\": " +
                          StillLifeFrames() + "}",
                      "height: the number 1" + std::string(39, '0') +
                          "... (line 2) is out of range; numbers must fit a double"},
        BadBundleCase{"frame number 75",
                      R"({"width": 64, "height": 48, "frames": )" + StillLifeFrames(R"(, "number": 75)") + "}",
                      "frames[0].number: frame number 75 is beyond what a capture holds (frames 0 to 74)"},
        BadBundleCase{"frame number two billion",
                      R"({"width": 64, "height": 48, "frames": )" + StillLifeFrames(R"(, "number": 2e9)") + "}",
                      "frames[0].number: frame number 2000000000 is beyond what a capture holds (frames 0 to 74)"},
        BadBundleCase{"frame 74 followed by more frames",
                      R"({"width": 64, "height": 48, "frames": )" + StillLifeFrames(R"(, "number": 74)") + "}",
                      "frames[0].number: frame 74 ends a capture; no frame can follow it"},
        BadBundleCase{"frame path leaving the folder",
                      R"({"width": 64, "height": 48, "frames": [{"image": "../f0.nv21"}]})",
                      "frames[0].image: \"../f0.nv21\" leaves the bundle's folder; frame images must lie inside it"},
        BadBundleCase{"cover frame beyond the capture",
                      R"({"width": 64, "height": 48, "coverFrameNumber": 75, "frames": )" + StillLifeFrames() + "}",
                      "coverFrameNumber: expected an integer from 0 to 74, got 75"},
        BadBundleCase{"misspelt ground truth field",
                      R"({"width": 64, "height": 48, "groundTruth": {"frme": 3}, "frames": )" + StillLifeFrames() + "}",
                      "groundTruth.frme: unknown field; did you mean \"frame\"?"},
        BadBundleCase{"key of a fractional number",
                      R"({"width": 64, "height": 48, "keys": {"a": 1.5}, "frames": )" + StillLifeFrames() + "}",
                      "keys.a: expected a string or an integer"},
        BadBundleCase{"frame image that is a folder",
                      R"({"width": 64, "height": 48, "frames": [{"image": "."}]})",
                      "frames[0].image: \".\" leaves the bundle's folder; frame images must lie inside it"},
        BadBundleCase{"absolute frame path",
                      R"({"width": 64, "height": 48, "frames": [{"image": "/etc/hostname"}]})",
                      "frames[0].image: \"/etc/hostname\" leaves the bundle's folder; frame images must lie inside "
                      "it"}),
    [](const ::testing::TestParamInfo<BadBundleCase>& info) { return TestName(info.param.what); });

// A PNG of 20000 x 20000 pixels in a few hundred bytes: the signature, its header chunk and
// the end chunk; it must be refused from its header, before decoding.
std::string HugePngHeader()
{
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The length must be passed because the text contains zero bytes; built from the pointer
    // alone, the string would end at the first one and be empty. The 25 bytes are 4 of length, 4
    // of type, 13 of data and 4 of checksum. Width and height are both 0x4e20, which is 4 * 4096 +
    // 14 * 256 + 32 = 20000.
    const std::string header("\x00\x00\x00\x0dIHDR\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x02\x00\x00\x00\x00\x00\x00\x00",
                             25);
    const std::string end("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    return signature + header + end;
}

TEST(CliBadImageTest, HugeAnnouncedSizeIsRefusedBeforeDecoding)
{
    ScratchFolder folder;
    const std::string photo = folder.Path() + "/huge.png";
    WriteFile(photo, HugePngHeader());
    const CliOutcome outcome = RunOndrix({"photo", photo});
    EXPECT_EQ(outcome.status, 2);
    // The path appears twice: once as the input that failed and once in the message about the
    // image. 20000 is above the limit of 8192 for a side.
    EXPECT_EQ(outcome.err,
              "ondrix: " + photo + ": " + photo + " is 20000x20000; sides must be from 2 to 8192\n");
}

TEST(CliBadImageTest, TruncatedPngAndJpegAreErrorsWithoutCodecChatter)
{
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "--quiet"}).status, 0);
    const std::string png = ReadFile(folder.Path() + "/photo.png");
    // Only the JPEG half needs the photo nodes, since its file comes from the report of a rating;
    // the PNG half below runs in either case.
    if (MissingNodes(kPhotoNodes).empty()) {
        // The JPEG report of the photo gives a JPEG file to cut.
        ASSERT_EQ(RunOndrix({"photo", folder.Path() + "/photo.png", "-q", "--report", folder.Path() + "/r.jpg"})
                      .status,
                  0);
        const std::string jpeg = ReadFile(folder.Path() + "/r.jpg");
        // A JPEG file begins with the bytes ff d8 ff. If the report were in another format, the
        // cut file would not exercise the JPEG error expected below.
        ASSERT_EQ(jpeg.substr(0, 3), std::string("\xff\xd8\xff", 3)) << "the report is JPEG as its name says";
        // The first half of the file keeps its opening bytes, so the format can still be
        // recognised and the failure lies in data that stops early.
        WriteFile(folder.Path() + "/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
        const CliOutcome outcome = RunOndrix({"photo", folder.Path() + "/cut.jpg"});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "ondrix: " + folder.Path() + "/cut.jpg: " + folder.Path() +
                                   "/cut.jpg is a truncated JPEG image (it ends early)\n");
    }
    WriteFile(folder.Path() + "/cut.png", png.substr(0, png.size() / 2));
    const CliOutcome outcome = RunOndrix({"photo", folder.Path() + "/cut.png"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "ondrix: " + folder.Path() + "/cut.png: " + folder.Path() +
                               "/cut.png is a truncated PNG image (it ends early)\n");
}

TEST(CliBadImageTest, SidecarThatIsAFolderOrHasAnUnknownField)
{
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "--quiet"}).status, 0);
    const std::string photo = folder.Path() + "/photo.png";
    const std::string sidecar = folder.Path() + "/photo.json";
    // The sidecar is found by its name, photo.json beside photo.png. The correctly spelt field is
    // present as well, so the error must come from the extra one and not from a missing field.
    WriteFile(sidecar, R"({"scenes": [], "sceens": []})");
    CliOutcome outcome = RunOndrix({"photo", photo});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "ondrix: " + sidecar + ": sceens: unknown field; did you mean \"scenes\"?\n");
    // mkdir fails while a file of the same name exists, so the sidecar must be removed first.
    ASSERT_EQ(std::remove(sidecar.c_str()), 0);
    ASSERT_EQ(::mkdir(sidecar.c_str(), 0700), 0);
    outcome = RunOndrix({"photo", photo});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "ondrix: " + sidecar + ": the photo's sidecar is not a file (a folder?)\n");
}

TEST(CliBadImageTest, ProcessTypeWhoseNodeTheLibraryLacksFailsAtOnce)
{
    if (!MissingNodes(kPhotoNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPhotoNodes));
    }
    // The reverse of the check above: an empty list means that the library has the node, and then
    // the failure tested here cannot occur.
    if (MissingNodes({"OdxReflectionRemovalAlgo"}).empty()) {
        GTEST_SKIP() << "this library has a reflection removal node";
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "--quiet"}).status, 0);
    const std::string photo = folder.Path() + "/photo.png";
    // A long timeout that the run must not wait out.
    CliOutcome outcome = RunOndrix({"photo", photo, "--process-type", "2", "--timeout", "3600000"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "ondrix: " + photo +
                               ": --process-type: process type 2 needs OdxReflectionRemovalAlgo, which the library "
                               "does not have\n");
    // Type 2 needs a node that is absent from the library, while type 9 runs none at all. The two
    // messages keep these cases apart, and both must come without waiting for the timeout.
    outcome = RunOndrix({"photo", photo, "--process-type=9", "--timeout=3600000"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "ondrix: " + photo +
                               ": --process-type: process type 9 runs no node of the library, so no result can come\n");
}

// ---- What a run tells besides its result ----------------------------------------------

TEST(CliReportTest, AReportThatCannotBeWrittenAfterTheRunKeepsTheResult)
{
    if (!MissingNodes(kPeopleNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    // /proc passes the folder check for root only; nobody can create a file in it.
    const std::string report = "/proc/ondrix-report.png";
    const CliOutcome outcome = RunOndrix({"run", StillLife(), "--json", "--frame-interval", "0", "-r", report});
    // The outcome depends on the user. Without root rights the report path is refused before the
    // run with status 2, and there is no result to look at; as root the run goes ahead and fails
    // only when the report is written.
    if (::geteuid() != 0) {
        EXPECT_EQ(outcome.status, 2) << "refused before the run: " << outcome.err;
        return;
    }
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const nlohmann::json json = outcome.Json();
    EXPECT_EQ(SchemaViolation(json), "") << outcome.out;
    EXPECT_EQ(json["bestFrames"][0], 4) << "the result is printed all the same";
    const std::vector<std::string> notes = json["notes"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "the report could not be written: " + report + ": cannot be written (No such file or directory)"),
              notes.end())
        << outcome.out;
}

TEST(CliNotesTest, RefusedFramesAndServicesAreNamed)
{
    if (!MissingNodes(kPeopleNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    ScratchFolder folder;
    // Frame 2 claims another width, so its bytes do not fit the frame the service expects;
    // the face service refuses every request.
    std::string frames = StillLifeFrames();
    const std::string third = "{\"image\": \"f2.nv21\"}";
    // The search must succeed: the text has to match what StillLifeFrames writes for frame 2 byte
    // for byte, otherwise replace would get npos as its position and throw std::out_of_range.
    frames.replace(frames.find(third), third.size(), R"({"image": "f2.nv21", "keys": {"imageWidth": 32}})");
    WriteStillLife(folder.Path(), R"({"width": 64, "height": 48, "services": {"faceStory": {"refuse": 5}},
                                      "frames": )" + frames + "}");
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--json", "--frame-interval", "0", "-t", "400"});
    const nlohmann::json json = outcome.Json();
    ASSERT_TRUE(json.is_object()) << outcome.out;
    EXPECT_EQ(SchemaViolation(json), "");
    EXPECT_EQ(json["refusedFrames"], nlohmann::json::array({2})) << outcome.out;
    const std::vector<std::string> notes = json["notes"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "the library refused 1 frame: 2"), notes.end()) << outcome.out;
    bool named = false;
    // The number of refusals is not fixed by the test, so the text before it and the text after it
    // are looked for separately, but within the same note.
    for (const std::string& note : notes) {
        named = named || (note.rfind("the faceStory service refused ", 0) == 0 &&
                          note.find(" with code 5 (services.faceStory.refuse)") != std::string::npos);
    }
    EXPECT_TRUE(named) << outcome.out;
}

TEST(CliNotesTest, RepeatedLibraryLinesAppearOnceWithTheirCount)
{
    if (!MissingNodes(kPeopleNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "jump", folder.Path(), "--quiet"}).status, 0);
    // Neither --quiet nor --json is given, so the notes are not held back and the output is text,
    // which the loop below reads by lines.
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--frame-interval", "0", "--log-level", "2"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Both streams are read as one text, so a line that appears once on each counts as a repeat as
    // well.
    std::istringstream lines(outcome.err + outcome.out);
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        // For a line already in the set, insert returns false in second. Blank lines take part
        // too, so the output may hold at most one.
        EXPECT_TRUE(seen.insert(line).second) << "printed twice: " << line;
        if (line.find("the library warned ") != std::string::npos) {
            // Either wording of the count is accepted. The loop does not demand that such a line
            // exist, so a run without library warnings passes as well.
            EXPECT_TRUE(line.find(" once: ") != std::string::npos || line.find(" times: ") != std::string::npos)
                << line;
        }
    }
}

}  // namespace
}  // namespace ondrix_cli_test
