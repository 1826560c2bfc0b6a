// The reports that explain a choice, checked as a reader would use them: the picture
// decoded and searched for what it must show, the page's text, and the page loaded in
// headless Chromium (its script run, its screenshot taken).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {

// The colours the reports draw with (blue, green, red).
const cv::Vec3b kSlotOne(30, 30, 220);
// These values repeat what the reports draw with; a colour changed there has to be changed here
// too, or the pixel searches find nothing.
const cv::Vec3b kPoseColour(230, 80, 220);
const cv::Vec3b kFaceColour(60, 200, 60);
// This red lies just 10 levels per channel from the slot-one red (30, 30, 220). The default
// tolerance of 3 keeps them apart; a tolerance of 10 or more would count one as the other.
const cv::Vec3b kClosedEyesColour(40, 40, 230);
const cv::Vec3b kPetColour(40, 140, 255);

// The limit holds for each channel by itself and includes the tolerance: with 3, a value of 230
// accepts 227 to 233. The bytes are widened to int before subtracting, so a negative difference
// does not wrap.
bool Near(const cv::Vec3b& pixel, const cv::Vec3b& colour, int tolerance)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - colour[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

// The longest horizontal run of `colour` in the image.
int LongestRun(const cv::Mat& image, const cv::Vec3b& colour)
{
    // The run starts again at 0 in each row, so a line ending at the right edge is not joined to
    // one starting at the left edge of the next row. Pixels are read as three bytes each, which is
    // what imread with IMREAD_COLOR delivers.
    int longest = 0;
    for (int y = 0; y < image.rows; ++y) {
        int run = 0;
        for (int x = 0; x < image.cols; ++x) {
            run = Near(image.at<cv::Vec3b>(y, x), colour, 3) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// An image without pixels gives 0. Callers compare with a lower bound, so a few chance matches do
// not pass for a drawing.
int CountPixels(const cv::Mat& image, const cv::Vec3b& colour, int tolerance = 3)
{
    int count = 0;
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            count += Near(image.at<cv::Vec3b>(y, x), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// The rows of the report down to the end of the recommended frames: the first rows where
// the slot-one frame's border is seen, and as many again below its top.
cv::Mat RecommendedBand(const cv::Mat& report)
{
    // Rows are searched from the top, and the first one holding 300 border pixels in a row is
    // taken as the upper edge of the frame. Shorter stretches of the colour, such as lettering, do
    // not qualify.
    for (int y = 0; y < report.rows; ++y) {
        int run = 0;
        for (int x = 0; x < report.cols && run < 300; ++x) {
            // The loop stops as soon as run reaches 300. Without that condition the next pixel of
            // another colour would reset it to 0, and the test after the loop would miss the
            // border.
            run = Near(report.at<cv::Vec3b>(y, x), kSlotOne, 3) ? run + 1 : 0;
        }
        if (run >= 300) {
            // The end row is exclusive and cut at the bottom of the picture: a border found at row
            // 100 gives rows 100 to 479, if there are that many. The band shares its pixels with
            // the report instead of copying them.
            return report.rowRange(y, std::min(report.rows, y + 380));
        }
    }
    // An empty matrix says that no border was found; the caller asserts on it before counting.
    return cv::Mat();
}

std::string Text(const std::string& html, const std::string& id)
{
    // The id must be the element's last attribute, because the pattern expects the closing bracket
    // right after it. The text ends at the next tag, and the id is put into the pattern unescaped,
    // so it must hold no regex characters.
    const std::regex element("id=\"" + id + "\">([^<]*)");
    std::smatch match;
    // A missing element yields a sentence naming the id, so a failed comparison prints what was
    // not found instead of an empty string.
    return std::regex_search(html, match, element) ? match[1].str() : std::string("(no element " + id + ")");
}

bool SkipWithoutPeopleNodes()
{
    // The result is only reported, because GTEST_SKIP returns from the function it is used in.
    // Each test has to call it in its own body to be skipped.
    return !MissingNodes(kPeopleNodes).empty() || !MissingNodes(kPetNodes).empty();
}

// Each case pairs a scenario with the colour of the analysis that its rating rests on; the text in
// what just completes the failure message.
struct PictureCase {
    const char* scenario;
    cv::Vec3b analysis;  // a colour the recommended frames must show: what the rating used
    const char* what;
};

class CliCapturePictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(CliCapturePictureTest, ShowsTheRecommendedFramesLargeWithTheAnalysesDrawn)
{
    if (SkipWithoutPeopleNodes()) {
        GTEST_SKIP() << "waits for library nodes";
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", GetParam().scenario, folder.Path() + "/b", "-q"}).status, 0);
    const std::string report = folder.Path() + "/report.png";
    // The ending of the report path picks the kind of report: .png here, .html in the tests of the
    // page.
    const CliOutcome outcome = RunOndrix({"run", folder.Path() + "/b", "-q", "--frame-interval", "0", "-r", report});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const cv::Mat picture = cv::imread(report, cv::IMREAD_COLOR);
    // imread does not throw on a missing or unreadable file but returns an empty matrix, so this
    // has to be checked before pixels are read.
    ASSERT_FALSE(picture.empty());
    // The first recommended frame is framed in its slot colour, at least 320 pixels wide.
    EXPECT_GE(LongestRun(picture, kSlotOne), 320);
    // The analysis colour is searched in this band alone, so the same colour further down the
    // report does not count as drawn on the recommended frames.
    const cv::Mat band = RecommendedBand(picture);
    ASSERT_FALSE(band.empty());
    EXPECT_GT(CountPixels(band, GetParam().analysis), 40) << GetParam().what << " drawn on the recommended frames";
}

INSTANTIATE_TEST_SUITE_P(Paths, CliCapturePictureTest,
                         ::testing::Values(PictureCase{"jump", kPoseColour, "pose limbs"},
                                           PictureCase{"group-of-faces", kFaceColour, "face boxes"},
                                           PictureCase{"pet-capture", kPetColour, "pet face boxes"}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             // Test names may hold letters, digits and underscores only, so
                             // group-of-faces becomes group_of_faces.
                             std::string name = info.param.scenario;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The jump capture with some analyses taken out of every frame.
void WriteJumpWithout(const std::string& folder, const std::vector<std::string>& fields)
{
    ASSERT_EQ(RunOndrix({"synth", "jump", folder, "-q"}).status, 0);
    nlohmann::json bundle = nlohmann::json::parse(ReadFile(folder + "/capture.json"));
    // The frames are taken by reference, since the fields must vanish from the bundle itself and
    // not from a copy. Erasing a key that a frame does not have changes nothing.
    for (auto& frame : bundle["frames"]) {
        for (const auto& field : fields) {
            frame.erase(field);
        }
    }
    // The truth was written for the full jump capture, and it is removed so that the stripped
    // bundle is not scored against it.
    bundle.erase("groundTruth");
    WriteFile(folder + "/capture.json", bundle.dump());
}

// what becomes the test's name and so must do without dashes and spaces. removed lists the keys
// erased from each frame, and couldUse is the end of the sentence the report must then print.
struct HeadingCase {
    const char* what;
    std::vector<std::string> removed;
    std::string couldUse;
};

class CliReportHeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(CliReportHeadingTest, SaysWhatTheRatingCouldUseAndClaimsNoPoseItLacked)
{
    if (SkipWithoutPeopleNodes()) {
        GTEST_SKIP() << "waits for library nodes";
    }
    ScratchFolder folder;
    WriteJumpWithout(folder.Path() + "/b", GetParam().removed);
    const std::string page = folder.Path() + "/report.html";
    const CliOutcome outcome = RunOndrix({"run", folder.Path() + "/b", "-q", "--frame-interval", "0", "-r", page});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string html = ReadFile(page);
    EXPECT_EQ(Text(html, "could-use"), "The rating could use: " + GetParam().couldUse);
    // The line breaks on both sides demand that the sentence fills its line, so an extra clause
    // after it would fail. Under -q it still has to appear in the text.
    EXPECT_NE(outcome.out.find("\nThe rating could use: " + GetParam().couldUse + "\n"), std::string::npos)
        << "the text says it too: " << outcome.out;
    // Both cases that remove something remove persons and actions, which are the source of the
    // poses. With nothing removed the path may well speak of a pose, so it is not checked.
    if (!GetParam().removed.empty()) {
        EXPECT_EQ(Text(html, "path").find("pose at its peak"), std::string::npos) << Text(html, "path");
    }
}

// Without persons and actions the person boxes are still expected, so the boxes must reach the
// rating by another way than the poses do. The third case drops the faces as well, and the closing
// words then name both missing answers.
INSTANTIATE_TEST_SUITE_P(
    Answers, CliReportHeadingTest,
    ::testing::Values(
        HeadingCase{"all", {}, "faces, person boxes, poses and sharpness"},
        HeadingCase{"no_poses", {"persons", "actions"}, "faces, person boxes and sharpness: no pose answers"},
        HeadingCase{
            "boxes_only", {"persons", "actions", "faces"}, "person boxes and sharpness: no face or pose answers"}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return std::string(info.param.what); });

TEST(CliReportSlotTest, FireworksSlotsAreTheFramesAroundTheSharpestInFrameOrder)
{
    if (SkipWithoutPeopleNodes()) {
        GTEST_SKIP() << "waits for library nodes";
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "fireworks", folder.Path() + "/b", "-q"}).status, 0);
    const std::string page = folder.Path() + "/report.html";
    const CliOutcome outcome =
        RunOndrix({"run", folder.Path() + "/b", "--json", "-q", "--frame-interval", "0", "-r", page});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<int> best = outcome.Json()["bestFrames"].get<std::vector<int>>();
    ASSERT_EQ(best.size(), 3u);
    // The frames are expected in the order they were taken, not best first, so the sharpest one
    // stands in the middle at index 1.
    EXPECT_LT(best[0], best[1]);
    EXPECT_LT(best[1], best[2]);
    const std::string html = ReadFile(page);
    // The first member is an index into best, while the page counts slots from 1. If best[0] were
    // 27, the caption searched for would be "slot 1: frame 27" followed by "3 frames before the
    // sharpest".
    for (const auto& slot : {std::make_pair(0, "3 frames before the sharpest"), std::make_pair(1, "the sharpest frame"),
                             std::make_pair(2, "3 frames after the sharpest")}) {
        const std::string caption = "<b>slot " + std::to_string(slot.first + 1) + ": frame " +
                                    std::to_string(best[static_cast<size_t>(slot.first)]) + "</b>: " + slot.second;
        EXPECT_NE(html.find(caption), std::string::npos) << caption;
    }
}

TEST(CliReportSlotTest, ABlackDisplayFrameIsMarked)
{
    if (SkipWithoutPeopleNodes()) {
        GTEST_SKIP() << "waits for library nodes";
    }
    // The still-life capture with frame 2 black: too dull to be recommended, it is shown.
    ScratchFolder folder;
    std::string frames;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".nv21";
        std::string bytes = ReadFile(FixturePath("still-life") + "/" + name);
        if (i == 2) {
            // In NV21 the first 64 * 48 = 3072 bytes are brightness and the remaining 1536 are
            // colour. Black needs 0 in the first part but the neutral 128 in the second; with 0
            // there too, the frame would come out green.
            std::fill(bytes.begin(), bytes.begin() + 64 * 48, '\0');
            std::fill(bytes.begin() + 64 * 48, bytes.end(), static_cast<char>(128));
        }
        WriteFile(folder.Path() + "/" + name, bytes);
        frames += std::string(i == 0 ? "" : ", ") + "{\"image\": \"" + name + "\"}";
    }
    WriteFile(folder.Path() + "/capture.json", R"({"width": 64, "height": 48, "frames": [)" + frames + "]}");
    const std::string page = folder.Path() + "/report.html";
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--json", "-q", "--frame-interval", "0", "-r", page});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The display frames are a list of their own next to the recommended ones, which is why a
    // frame too dull to recommend can still turn up here.
    const std::vector<int> display = outcome.Json()["displayFrames"].get<std::vector<int>>();
    ASSERT_GE(display.size(), 2u) << outcome.out;
    const std::string html = ReadFile(page);
    size_t marked = 0;
    for (size_t i = 0; i < display.size(); ++i) {
        // The frames are numbered 0 to 5, one digit each, so no caption can be the beginning of
        // another one and the search cannot hit the wrong frame.
        const std::string caption = "display " + std::to_string(i + 1) + ": frame " + std::to_string(display[i]);
        ASSERT_NE(html.find(caption), std::string::npos) << caption;
        const bool black = html.find(caption + " <span class=\"mark\">black</span>") != std::string::npos;
        // This checks both directions: frame 2 must carry the mark, and a normal frame must not.
        EXPECT_EQ(black, display[i] == 2) << caption;
        marked += black ? 1 : 0;
    }
    // Had frame 2 not been shown at all, the loop would have passed without seeing a mark; the
    // count rules that out.
    EXPECT_EQ(marked, 1u) << "frame 2 is among the display frames: " << outcome.out;
}

// ---- The page in a browser ----------------------------------------------------------------

size_t Occurrences(const std::string& text, const std::string& part)
{
    // The search goes on one character after each find, so overlapping matches count as well: "aa"
    // occurs twice in "aaa". The tags searched for below cannot overlap themselves.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Folders are tried in the order of PATH and the first executable match wins, as in a shell. An
// unset PATH is read as an empty list, and the result is then the empty string.
std::string FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// Runs headless Chromium on `page` with `what` (--dump-dom, or --screenshot=FILE); its
// standard output. A fresh profile, no network, and the sandbox only where it can work.
// The sanitizer builds' preloaded library is not the browser's business.
CliOutcome RunChromium(const std::string& chromium, const std::string& page, const std::string& what,
                       const std::string& scratch)
{
    // timeout ends a browser that hangs after 120 seconds with status 124, so the test fails
    // instead of blocking the run. The paths stand in single quotes and must not hold one. Output
    // and errors go to files that the next call with the same scratch folder overwrites.
    std::string command = "env -u LD_PRELOAD timeout 120 '" + chromium +
                          "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
                          "--disable-component-update --disable-sync --user-data-dir='" +
                          scratch + "/profile' --window-size=1400,1600 ";
    // Chromium refuses to start as root with its sandbox on, as happens in containers.
    if (::geteuid() == 0) {
        command += "--no-sandbox ";
    }
    command += "'" + what + "' 'file://" + page + "' >'" + scratch + "/out' 2>'" + scratch + "/err' </dev/null";
    const int raw = std::system(command.c_str());
    CliOutcome outcome;
    // system returns a wait status, not the exit status: an exit with 124 arrives as 31744, and
    // the macro takes the 124 out of it. A run ended by a signal gives -1, which cannot be
    // mistaken for success.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadFile(scratch + "/out");
    outcome.err = ReadFile(scratch + "/err");
    return outcome;
}

TEST(CliHtmlReportTest, IsOnePageThatAHeadlessBrowserShowsAndScripts)
{
    if (SkipWithoutPeopleNodes()) {
        GTEST_SKIP() << "waits for library nodes";
    }
    const std::string chromium = FindOnPath("chromium");
    // A missing browser fails the test, unlike missing library nodes, which skip it. Otherwise the
    // page could go unchecked without notice.
    ASSERT_FALSE(chromium.empty()) << "the HTML report is checked in Debian's chromium: run scripts/install-deps.sh";
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "jump", folder.Path() + "/b", "-q"}).status, 0);
    const std::string page = folder.Path() + "/report.html";
    const CliOutcome outcome = RunOndrix({"run", folder.Path() + "/b", "-q", "--frame-interval", "0", "-r", page});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Report: " + page), std::string::npos);
    const std::string html = ReadFile(page);
    // Self-contained: nothing to fetch, no script or style from elsewhere.
    EXPECT_EQ(html.find("http:"), std::string::npos);
    // This is a plain text search, so it also refuses addresses that would never be fetched, such
    // as a namespace on an inline svg element.
    EXPECT_EQ(html.find("https:"), std::string::npos);
    EXPECT_EQ(html.find("<script src"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    // Every frame on the filmstrip, the three slots, each refinement move.
    EXPECT_EQ(Occurrences(html, "<div class=\"cell"), 60u);
    // The pattern for the slots closes the class attribute, while the one for the cells leaves it
    // open, so cells with further classes are counted too.
    EXPECT_EQ(Occurrences(html, "<figure class=\"slot\""), 3u);
    // The row shows one move from frame 33 to 34 within the window 32 .. 34, which makes the
    // target the last frame the window allows.
    EXPECT_NE(html.find("<td>33</td><td>34</td><td>32 .. 34</td><td>local sharpness of the main person</td>"),
              std::string::npos);
    // The answer lanes: the people's analyses, then the rated frames; every jump frame has a
    // pose, filled in the colour the pose is drawn with on the pictures.
    const size_t lanesAt = html.find("<svg id=\"lanes\"");
    // This has to be fatal, because substr throws when it is given the not-found position as its
    // start.
    ASSERT_NE(lanesAt, std::string::npos);
    // The text is cut down to this one drawing, so pose-coloured shapes elsewhere on the page do
    // not enter the count of 60 below.
    const std::string lanes = html.substr(lanesAt, html.find("</svg>", lanesAt) - lanesAt);
    std::vector<std::string> names;
    // The pattern takes labels of size 11 made of lower-case letters and spaces, so numbers along
    // the axis are passed over.
    const std::regex name("font-size=\"11\">([a-z ]+)</text>");
    // The default-constructed iterator marks the end. The iterator refers to both the text and the
    // pattern, so lanes and name must outlive the loop.
    for (std::sregex_iterator it(lanes.begin(), lanes.end(), name), end; it != end; ++it) {
        names.push_back((*it)[1].str());
    }
    // The comparison covers the order as well and leaves no room for another lane: a capture
    // without animals must show none for them.
    EXPECT_EQ(names, (std::vector<std::string>{"faces", "persons", "poses", "rated"}));
    char poseFill[32];
    // The constant is stored blue first but the page writes red first, so the indices run 2, 1, 0:
    // (230, 80, 220) becomes #dc50e6.
    std::snprintf(poseFill, sizeof poseFill, "fill=\"#%02x%02x%02x\"", kPoseColour[2], kPoseColour[1], kPoseColour[0]);
    EXPECT_EQ(Occurrences(lanes, poseFill), 60u) << lanes.substr(0, 600);

    // The browser runs the page's script: the first recommended frame's values are shown.
    const CliOutcome dom = RunChromium(chromium, page, "--dump-dom", folder.Path());
    ASSERT_EQ(dom.status, 0) << dom.err;
    const std::regex details("<div id=\"details\">([^<]*)</div>");
    std::smatch match;
    // The search is made in the document as it stands after the script ran, not in the file. The
    // assertion protects match[1], which holds nothing without a match.
    ASSERT_TRUE(std::regex_search(dom.out, match, details)) << dom.out.substr(0, 2000);
    const std::string shown = match[1].str();
    // The text must begin with this, so the frame shown on opening is the one in slot 1, before
    // anybody has clicked.
    EXPECT_EQ(shown.rfind("Frame 36  recommended, slot 1: best by pose: first moment", 0), 0u) << shown;
    // Channels are counted from 1 on the page, so channel 2 is the second pose channel, the main
    // moment.
    EXPECT_NE(shown.find("channel 2 (pose: main moment): "), std::string::npos) << shown;
    EXPECT_NE(shown.find("global sharpness: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("answers: 1 faces, 1 person boxes, 1 poses, 0 pet faces"), std::string::npos) << shown;

    // And draws it: the slot colours and the drawn analyses are on the screen.
    const std::string screenshot = folder.Path() + "/screen.png";
    const CliOutcome shot = RunChromium(chromium, page, "--screenshot=" + screenshot, folder.Path());
    ASSERT_EQ(shot.status, 0) << shot.err;
    const cv::Mat screen = cv::imread(screenshot, cv::IMREAD_COLOR);
    ASSERT_FALSE(screen.empty()) << shot.err;
    EXPECT_GE(LongestRun(screen, kSlotOne), 300) << "the first slot's frame";
    // The tolerance is 12 instead of 3, because a browser may scale and blend what it draws. Blue,
    // for example, may lie between 218 and 242.
    EXPECT_GT(CountPixels(screen, kPoseColour, 12), 40) << "the pose drawn on the recommended frames";
}

// ---- Photos -----------------------------------------------------------------------------

TEST(CliPhotoFacesTest, TextJsonAndReportGiveEachFaceState)
{
    if (!MissingNodes(kPhotoNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPhotoNodes));
    }
    ScratchFolder folder;
    // A photo narrower than the report's heading, with two faces: one smiling with closed
    // eyes, one with open eyes.
    const std::string photo = folder.Path() + "/narrow.png";
    // Neither background colour comes within 3 levels of the box colours counted at the end, so
    // those pixels can only come from the report's drawing. The scalars are blue, green, red, like
    // the constants above.
    cv::Mat pixels(240, 320, CV_8UC3, cv::Scalar(90, 140, 200));
    pixels.rowRange(120, 240).setTo(cv::Scalar(200, 120, 40));
    ASSERT_TRUE(cv::imwrite(photo, pixels));
    // The analyses lie beside the photo under the same stem. The two faces sit far from any
    // doubtful middle, with eye-close scores of 0.9 and 0.1 and smile scores of 0.8 and 0.2, so
    // the test does not depend on where exactly the program draws the line.
    WriteFile(folder.Path() + "/narrow.json", R"({"faces": [
        {"box": [0.1, 0.2, 0.4, 0.6], "eyeClose": 0.9, "smile": 0.8, "age": 31, "yaw": -12},
        {"box": [0.6, 0.2, 0.9, 0.6], "eyeClose": 0.1, "smile": 0.2, "age": 8, "yaw": 5}]})");

    const CliOutcome json = RunOndrix({"photo", photo, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(SchemaViolation(json.Json()), "") << json.out;
    const nlohmann::json faces = json.Json()["faces"];
    ASSERT_EQ(faces.size(), 2u) << json.out;
    EXPECT_EQ(faces[0]["eyes"], "closed");
    EXPECT_EQ(faces[0]["smiling"], true);
    // The wording is checked here as data and again in the text output below, so both forms must
    // describe a face alike.
    EXPECT_EQ(faces[0]["words"], "eyes closed, smiling, age 31, yaw -12 deg");
    EXPECT_EQ(faces[1]["eyes"], "open");
    EXPECT_EQ(faces[1]["words"], "eyes open, not smiling, age 8, yaw 5 deg");
    // The expected numbers pass through float on purpose. As a float 0.6 is about 0.60000002, and
    // a document holding that value would not equal the double 0.6.
    EXPECT_EQ(faces[1]["box"], nlohmann::json::parse("[0.6, 0.2, 0.9, 0.6]").get<std::vector<float>>());

    const std::string report = folder.Path() + "/report.png";
    const CliOutcome text = RunOndrix({"photo", photo, "-r", report});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text numbers faces from 1 where the JSON array starts at 0, and prints boxes and scores
    // with two decimals.
    EXPECT_NE(text.out.find("Face 1 at [0.10, 0.20, 0.40, 0.60]: eyes closed, smiling, age 31, yaw -12 deg "
                            "(eye-close score 0.90, smile score 0.80)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Face 2 at [0.60, 0.20, 0.90, 0.60]: eyes open, not smiling, age 8"), std::string::npos);
    const cv::Mat picture = cv::imread(report, cv::IMREAD_COLOR);
    ASSERT_FALSE(picture.empty());
    // The photo is just 320 pixels wide, so the report has to be widened beyond it, or the heading
    // would be cut off.
    EXPECT_GE(picture.cols, 1000) << "the heading has room on a narrow photo";
    // The two colours are counted separately, so boxing both faces alike would fail one of the two
    // checks.
    EXPECT_GT(CountPixels(picture, kClosedEyesColour), 100) << "the face with closed eyes, boxed in red";
    EXPECT_GT(CountPixels(picture, kFaceColour), 100) << "the face with open eyes, boxed in green";
}

}  // namespace
}  // namespace ondrix_cli_test
