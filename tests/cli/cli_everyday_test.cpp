// Everyday paths of the command line, run as a user would: several inputs at once (one
// JSON array, one report each, a progress bar on a terminal), a quiet terminal at the
// default level and the library's lines with -v, evaluation that names what it leaves
// out and takes ground truths from the command line, and messages that agree with the
// program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "ondrix/reports/nice_ticks.h"

namespace ondrix_cli_test {
namespace {

// An empty part is found at position 0, so Has is then true for whatever text it gets.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Two photos of the tilted-horizon scenario in `folder`: a.png and b.png.
void WriteTwoPhotos(const std::string& folder)
{
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder + "/p", "-q"}).status, 0);
    // Each copy takes its JSON file along under the same stem, a.png with a.json, so the photo and
    // the data that synth wrote for it stay paired.
    for (const char* name : {"a", "b"}) {
        WriteFile(folder + "/" + name + ".png", ReadFile(folder + "/p/photo.png"));
        WriteFile(folder + "/" + name + ".json", ReadFile(folder + "/p/photo.json"));
    }
}

// The tests of this fixture share two photos with equal content but different paths. Documents and
// reports can therefore be told apart by the path alone, which is what the order checks rely on.
class CliSeveralPhotosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the photos are made. a_ and b_ are then empty, which
        // does no harm because the test body does not run either.
        if (!MissingNodes(kPhotoNodes).empty()) {
            GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPhotoNodes));
        }
        WriteTwoPhotos(folder_.Path());
        a_ = folder_.Path() + "/a.png";
        b_ = folder_.Path() + "/b.png";
    }

    ScratchFolder folder_;
    std::string a_;
    std::string b_;
};

TEST_F(CliSeveralPhotosTest, JsonIsOneArrayAndJsonLinesOneDocumentPerLine)
{
    const CliOutcome array = RunOndrix({"photo", a_, b_, "--json", "-j", "2"});
    ASSERT_EQ(array.status, 0) << array.err;
    const nlohmann::json documents = array.Json();
    // The type and size are checked first, because indexing a document that is no array, or is too
    // short, would not give a readable failure.
    ASSERT_TRUE(documents.is_array()) << array.out;
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]["input"], a_);
    EXPECT_EQ(documents[1]["input"], b_);
    for (const auto& document : documents) {
        EXPECT_EQ(SchemaViolation(document), "") << document.dump();
    }
    const CliOutcome lines = RunOndrix({"photo", a_, b_, "--json-lines"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    const std::vector<nlohmann::json> each = JsonLines(lines.out);
    ASSERT_EQ(each.size(), 2u) << lines.out;
    // The second document is compared across the two output forms: apart from timings, --json and
    // --json-lines may differ only in how documents are joined, not in what they hold.
    EXPECT_EQ(WithoutTimings(each[1]), WithoutTimings(documents[1]));
}

TEST_F(CliSeveralPhotosTest, ReportIsAFolderWithOneReportPerInput)
{
    // The test does not create this folder, so finding the reports in it shows that the program
    // makes it.
    const std::string reports = folder_.Path() + "/reports";
    const CliOutcome outcome = RunOndrix({"photo", a_, b_, "-q", "--report", reports});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"/a.png", "/b.png"}) {
        // These 8 bytes are the signature that opens a PNG file. The file is named after the input
        // and must really be a picture, not just carry the ending. The explicit length 8 makes the
        // string take exactly these bytes.
        EXPECT_EQ(ReadFile(reports + name).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
        EXPECT_TRUE(Has(outcome.out, "Report: " + reports + name)) << outcome.out;
    }
    // A file name is no folder for several reports.
    const CliOutcome refused = RunOndrix({"photo", a_, b_, "-q", "--report", folder_.Path() + "/one.png"});
    // Two reports cannot share one file, so a path ending in .png is refused as a usage error with
    // status 2 rather than treated as a folder name.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(
        Has(refused.err, "--report: \"" + folder_.Path() +
                             "/one.png\": with several inputs the report path is a folder (one report per input)"))
        << refused.err;
}

// Runs the program under a pseudo-terminal (util-linux script), so that it sees a terminal
// on stderr; everything it drew comes back in one stream.
std::string OnATerminal(const std::vector<std::string>& args)
{
    // The command goes into a small shell file because script takes its command as one quoted
    // word, and the quotes around the arguments would clash with that. An argument must not hold a
    // single quote itself.
    std::string command = OndrixProgram();
    for (const auto& arg : args) {
        command += " '" + arg + "'";
    }
    ScratchFolder scratch;
    WriteFile(scratch.Path() + "/run.sh", command + "\n");
    const CliOutcome outcome = [&] {
        CliOutcome result;
        const std::string out = scratch.Path() + "/out";
        const std::string line =
            "script -qec 'sh " + scratch.Path() + "/run.sh' /dev/null >" + out + " 2>&1 </dev/null";
        // script gives the program a pseudo-terminal and passes on what it draws; its own record
        // of the session goes to /dev/null. The redirection of stderr follows that of stdout, so
        // both end up in the same file.
        result.status = std::system(line.c_str());
        result.out = ReadFile(out);
        return result;
    }();
    return outcome.out;
}

TEST_F(CliSeveralPhotosTest, BatchShowsProgressOnATerminalOnly)
{
    EXPECT_TRUE(Has(OnATerminal({"photo", a_, b_}), "inputs [")) << "a bar of finished inputs";
    // RunOndrix gives the program no terminal on stderr, so the bar must be absent. The three
    // calls cover a terminal, no terminal, and a terminal silenced by -q.
    EXPECT_FALSE(Has(RunOndrix({"photo", a_, b_}).err, "inputs ["));
    EXPECT_FALSE(Has(OnATerminal({"photo", a_, b_, "-q"}), "inputs ["));
}

TEST(CliImportProgressTest, NamesItsStages)
{
    ScratchFolder folder;
    // There is no node check here: synth and import are run without asking which nodes the library
    // has.
    ASSERT_EQ(RunOndrix({"synth", "smiling-portrait", folder.Path() + "/b", "-q"}).status, 0);
    const std::string screen = OnATerminal(
        {"import", folder.Path() + "/b/frame_000.png", folder.Path() + "/b/frame_001.png", folder.Path() + "/out"});
    // Both stages are searched in the same captured screen, since the two bars are drawn one after
    // the other in a single import.
    EXPECT_TRUE(Has(screen, "decoding [")) << screen;
    EXPECT_TRUE(Has(screen, "writing [")) << screen;
}

// ---- What reaches the terminal ----------------------------------------------------------

TEST(CliLibraryLinesTest, DefaultLevelShowsOneSummaryAndVerboseTheLibraryLines)
{
    if (!MissingNodes(kPeopleNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "jump", folder.Path(), "-q"}).status, 0);
    const CliOutcome quiet = RunOndrix({"run", folder.Path(), "--frame-interval", "0"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // stderr is compared with the empty string instead of being searched, so one stray line of
    // whatever kind fails the test.
    EXPECT_EQ(quiet.err, "") << "no library line at the default level";
    size_t summaries = 0;
    std::istringstream lines(quiet.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(Has(line, "the library warned")) << line;
        // rfind with position 0 can only match at the very start, which makes it a prefix test
        // that does not scan the rest of the line.
        if (line.rfind("Note: the library logged ", 0) == 0) {
            ++summaries;
            // regex_match has to cover the whole line, so text after the closing bracket fails.
            // The optional s accepts both "1 warning" and "2 warnings".
            EXPECT_TRUE(std::regex_match(line, std::regex("Note: the library logged [0-9]+ warnings? and [0-9]+ "
                                                          "errors? \\([0-9]+ distinct lines?; -v shows them\\)")))
                << line;
        }
    }
    // Exactly one summary is wanted: 0 would mean the library's messages were dropped silently, 2
    // that they were not gathered.
    EXPECT_EQ(summaries, 1u) << quiet.out;

    const CliOutcome verbose = RunOndrix({"run", folder.Path(), "--frame-interval", "0", "-v"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    // The line start is spelled as start of text or line break, so the match does not depend on
    // how the regex engine treats the caret after a line break.
    EXPECT_TRUE(std::regex_search(verbose.err, std::regex("(^|\n)D/OdxBestMomentAlgo: "))) << "debug lines";
    EXPECT_TRUE(std::regex_search(verbose.err, std::regex("(^|\n)I/OndrixService: "))) << "info lines";
    // The raw library lines are looked for on stderr and the notes on stdout, so a reader who
    // pipes the result keeps the notes but not the log.
    EXPECT_TRUE(Has(verbose.out, "Note: the library warned ")) << "each warning as a note";
}

TEST(CliMessagesTest, AgreeWithWhatTheProgramDoes)
{
    // The fixture exists, so the library path is the only thing wrong and the message must name
    // it.
    const CliOutcome missingLibrary = RunOndrix({"run", FixturePath("still-life"), "--lib", "/nonexistent/lib.so"});
    EXPECT_EQ(missingLibrary.status, 2);
    EXPECT_TRUE(Has(missingLibrary.err, "/nonexistent/lib.so: cannot load the library")) << missingLibrary.err;
    // The help text is searched for short fragments, so its other wording can change without
    // touching this test.
    const std::string help = RunOndrix({"run", "--help"}).out;
    EXPECT_TRUE(Has(help, "a --lib that")) << "the exit status of a missing library is the one the help gives";
    EXPECT_TRUE(Has(help, "one JSON document on stdout instead of text (an array for several inputs)")) << help;
}

// ---- Evaluation -------------------------------------------------------------------------

class CliEvalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MissingNodes(kPeopleNodes).empty()) {
            GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
        }
        // A fatal failure in SetUp also keeps the test body from running, so the tests can count
        // on the portrait bundle being there.
        ASSERT_EQ(RunOndrix({"synth", "smiling-portrait", set_.Path() + "/portrait", "-q"}).status, 0);
    }

    ScratchFolder set_;
};

TEST_F(CliEvalTest, NamesEverySkippedFolderAndWhy)
{
    ::mkdir((set_.Path() + "/empty").c_str(), 0700);
    ::mkdir((set_.Path() + "/no-truth").c_str(), 0700);
    // This file is valid JSON that lacks a ground truth, while the next one breaks off after its
    // first brace. With the empty folder that makes three different reasons for leaving a folder
    // out.
    WriteFile(set_.Path() + "/no-truth/capture.json", R"({"frames": []})");
    ::mkdir((set_.Path() + "/broken").c_str(), 0700);
    WriteFile(set_.Path() + "/broken/capture.json", "{");
    const CliOutcome outcome = RunOndrix({"eval", set_.Path(), "--json", "--frame-interval", "0"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(SchemaViolation(outcome.Json()), "") << outcome.out;
    // Only the portrait from SetUp can be scored, and the three skipped folders do not turn the
    // run into a failure.
    EXPECT_EQ(outcome.Json()["bundles"], 1);
    const nlohmann::json skipped = outcome.Json()["skipped"];
    // The folders were made in the order empty, no-truth, broken but are expected as broken,
    // empty, no-truth: the list is sorted by name, not by creation.
    ASSERT_EQ(skipped.size(), 3u) << outcome.out;
    EXPECT_EQ(skipped[0]["folder"], set_.Path() + "/broken");
    EXPECT_TRUE(Has(skipped[0]["reason"], "capture.json: malformed JSON")) << skipped[0].dump();
    EXPECT_EQ(skipped[1]["folder"], set_.Path() + "/empty");
    EXPECT_EQ(skipped[1]["reason"], "holds no capture.json");
    EXPECT_EQ(skipped[2]["folder"], set_.Path() + "/no-truth");
    EXPECT_TRUE(Has(skipped[2]["reason"], "no ground truth")) << skipped[2].dump();
    const CliOutcome table = RunOndrix({"eval", set_.Path(), "--frame-interval", "0"});
    EXPECT_TRUE(Has(table.out, "Skipped " + set_.Path() + "/empty: holds no capture.json\n")) << table.out;
}

TEST_F(CliEvalTest, AFolderWithoutBundlesExitsWithTwoNamingIt)
{
    ::mkdir((set_.Path() + "/nothing").c_str(), 0700);
    // The portrait sits next to this folder, not in it, so the result shows that eval looks into
    // the named folder and not around it.
    const CliOutcome outcome = RunOndrix({"eval", set_.Path() + "/nothing"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(Has(outcome.err, "DIR: no bundle with a ground truth to evaluate in " + set_.Path() + "/nothing"))
        << outcome.err;
}

TEST_F(CliEvalTest, GroundTruthsFromACsvFileOrFromImport)
{
    // The portrait's own truth is frame 27; the file's takes its place.
    WriteFile(set_.Path() + "/truth.csv",
              "bundle,frame,tolerance\n# the portrait, judged by another frame\nportrait,5,0\n");
    // A row finds its bundle by folder name, here portrait. The header and the line starting with
    // # must not be taken for rows.
    const CliOutcome given =
        RunOndrix({"eval", set_.Path(), "--json", "--frame-interval", "0", "--truth", set_.Path() + "/truth.csv"});
    ASSERT_EQ(given.status, 0) << given.err;
    const nlohmann::json row = given.Json()["results"][0];
    EXPECT_EQ(row["groundTruthFrame"], 5);
    EXPECT_EQ(row["hit"], false);
    // The distance counts from the first recommended frame to the given truth, so a pick of frame
    // 27 would give |27 - 5| = 22. With tolerance 0 only frame 5 itself would be a hit.
    EXPECT_EQ(row["distance"], std::abs(row["bestFrames"][0].get<int>() - 5));

    WriteFile(set_.Path() + "/bad.csv", "bundle,frame\nportrait,frame five\n");
    const CliOutcome bad = RunOndrix({"eval", set_.Path(), "--truth", set_.Path() + "/bad.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Has(bad.err, "bad.csv: line 2: expected a frame from 0 to 74")) << bad.err;

    // A bundle imported with --truth carries it, and eval takes it.
    ScratchFolder imported;
    std::vector<std::string> args{"import"};
    // The numbers 20 to 31 give 12 frames. The fixed "frame_0" in front works because each number
    // has two digits. Imported frames count from 0 again, so the truth 7 given below is the
    // portrait's frame 20 + 7 = 27.
    for (int i = 20; i < 32; ++i) {
        args.push_back(set_.Path() + "/portrait/frame_0" + std::to_string(i) + ".png");
    }
    // The order matters further down: the truth's value must stay second to last, because the last
    // case replaces it by position.
    args.insert(args.end(), {imported.Path() + "/b", "--truth", "7:2", "-q"});
    ASSERT_EQ(RunOndrix(args).status, 0);
    const nlohmann::json truth = nlohmann::json::parse(ReadFile(imported.Path() + "/b/capture.json"))["groundTruth"];
    EXPECT_EQ(truth["frame"], 7);
    EXPECT_EQ(truth["tolerance"], 2);
    const CliOutcome evaluated = RunOndrix({"eval", imported.Path(), "--json", "--frame-interval", "0"});
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    EXPECT_EQ(evaluated.Json()["results"][0]["groundTruthFrame"], 7) << evaluated.out;
    // This overwrites "7:2" and leaves -q behind it alone. With 12 imported frames the valid
    // numbers are 0 to 11, so 12 is the first one past the end. It also shows a truth given
    // without a tolerance.
    args[args.size() - 2] = "12";
    const CliOutcome past = RunOndrix(args);
    EXPECT_EQ(past.status, 2);
    EXPECT_TRUE(Has(past.err, "--truth: frame 12 is past the last of the 12 frames imported")) << past.err;
}

// ---- The plots' value axis ----------------------------------------------------------------

struct TickCase {
    // low and high are the range of the plotted data. ticks and labels run in parallel and need
    // the same length, since the test reads both with one index.
    double low;
    double high;
    std::vector<double> ticks;
    std::vector<std::string> labels;
};

class NiceTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(NiceTicksTest, AreRoundStepsCoveringTheRange)
{
    // The 4 is a wish, not an exact count: the cases below end up with 3 to 5 ticks, because round
    // steps take precedence.
    const ondrix_cli::NiceTicks ticks = ondrix_cli::NiceTicks::For(GetParam().low, GetParam().high, 4);
    ASSERT_EQ(ticks.values.size(), GetParam().ticks.size());
    for (size_t i = 0; i < ticks.values.size(); ++i) {
        // Ticks such as 0.06 are not exact in binary, so values are compared with a small margin
        // while labels must match to the character.
        EXPECT_NEAR(ticks.values[i], GetParam().ticks[i], 1e-9) << i;
        EXPECT_EQ(ticks.Label(ticks.values[i]), GetParam().labels[i]) << i;
    }
    // The axis has to enclose the data on both sides, or a curve would run out of its plot.
    EXPECT_LE(ticks.low, GetParam().low);
    EXPECT_GE(ticks.high, GetParam().high);
}

// For 0 to 5.86 a step of 2 gives 0, 2, 4, 6, and the last tick lies past the data. Labels take as
// many decimals as the step needs: a step of 0.5 writes "0.0", one of 0.02 writes "0.00". The last
// case has no extent at all, and is widened to 0 .. 1 so that the step does not become zero.
INSTANTIATE_TEST_SUITE_P(
    Ranges, NiceTicksTest,
    ::testing::Values(TickCase{0.0, 5.86, {0, 2, 4, 6}, {"0", "2", "4", "6"}},
                      TickCase{0.0, 142.1, {0, 50, 100, 150}, {"0", "50", "100", "150"}},
                      TickCase{0.0, 0.9, {0, 0.5, 1.0}, {"0.0", "0.5", "1.0"}},
                      TickCase{0.0, 0.07, {0, 0.02, 0.04, 0.06, 0.08}, {"0.00", "0.02", "0.04", "0.06", "0.08"}},
                      TickCase{-1.0, 1.0, {-1, -0.5, 0, 0.5, 1}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
                      TickCase{0.0, 0.0, {0, 0.5, 1}, {"0.0", "0.5", "1.0"}}));

}  // namespace
}  // namespace ondrix_cli_test
