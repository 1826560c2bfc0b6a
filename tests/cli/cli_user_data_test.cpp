// What the user gave the tool stays whole: an output path that resolves to one of the
// run's inputs is refused before any work, inputs that would decode into more memory than
// --max-memory allows are refused from their headers, and odd input (a folder given as a
// photo, names that are not UTF-8) gets status 2 and a message instead of a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {

// GoogleTest accepts letters, digits and underscores in the name of a parameterised case, so
// anything else in the description becomes an underscore: "report over a frame" turns into
// report_over_a_frame. Names must also be unique within a suite, so two descriptions that differ
// in punctuation alone would clash.
std::string TestName(std::string text)
{
    for (char& c : text) {
        // std::isalnum is undefined for negative values other than EOF, and a plain char may be
        // signed, hence the cast.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return text;
}

// A complete baseline JPEG of one grey channel whose header announces width x height: its
// few bytes of coded data say "no change" for the first blocks, and the decoder fills the
// rest of the frame the same way, so it decodes into width x height pixels.
std::string HostileJpeg(int width, int height)
{
    // A JPEG segment is 0xff, the marker, a big-endian 16-bit length and the payload. The length
    // counts its own two bytes but not the marker: the 65-byte quantisation payload gives 67,
    // written as 00 43.
    const auto segment = [](unsigned char marker, const std::string& payload) {
        const size_t length = payload.size() + 2;
        return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xff)} +
               payload;
    };
    // Frame dimensions are stored high byte first, so 8192 becomes 20 00. Two bytes hold at most
    // 65535.
    const auto big16 = [](int value) {
        return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
    };
    // A Huffman table is sixteen counts, one per code length, followed by the symbols. Here there
    // is one code of length one and it stands for symbol 0, so a single 0 bit decodes to 0.
    const std::string oneCode = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
    std::string jpeg("\xff\xd8", 2);
    jpeg += segment(0xdb, std::string(1, '\0') + std::string(64, '\x01'));
    // Sample precision, then height before width, then one component with id 1, sampling 1x1 and
    // quantisation table 0. The explicit length 4 matters: a string built from the bare literal
    // would stop before its final zero byte.
    jpeg += segment(0xc0, "\x08" + big16(height) + big16(width) + std::string("\x01\x01\x11\x00", 4));
    // The first payload byte holds the table class and id: 00 is DC table 0 and, in the next
    // segment, 10 is AC table 0. Symbol 0 means "no difference from the previous block" in the
    // first and "end of block" in the second.
    jpeg += segment(0xc4, std::string(1, '\x00') + oneCode);
    jpeg += segment(0xc4, std::string(1, '\x10') + oneCode);
    jpeg += segment(0xda, std::string("\x01\x01\x00\x00\x3f\x00", 6));
    // A block takes two 0 bits, one for DC and one for end of block, so these 128 bits code 64
    // blocks. A frame of 8192x8192 has 1024 x 1024 = 1048576 of them.
    jpeg += std::string(16, '\0');
    jpeg += std::string("\xff\xd9", 2);
    return jpeg;
}

// A bundle of `count` frames, each the file `image` (its size read from the image).
void WriteBundle(const std::string& folder, const std::string& image, int count)
{
    std::string frames;
    for (int i = 0; i < count; ++i) {
        const std::string name = "frame_" + std::to_string(i) + ".jpg";
        WriteFile(folder + "/" + name, image);
        // The comma goes before each entry but the first, since JSON allows none after the last. A
        // count of 0 gives an empty list.
        frames += std::string(i == 0 ? "" : ",") + "{\"image\": \"" + name + "\"}";
    }
    WriteFile(folder + "/capture.json", "{\"frames\": [" + frames + "]}");
}

// ---- An output never lands on an input ---------------------------------------------------

// The scratch folder holds bundle/ (two frames and capture.json, from the horizon photo),
// photo.png with photo.json, and links to them; `args` are relative to the scratch folder.
struct OverwriteCase {
    // Describes the case and, passed through TestName, becomes its test name.
    const char* what;
    std::vector<std::string> args;
    std::string message;  // after "ondrix: command line: "
    std::string victim;   // the input the output would have destroyed
};

// Builds the folder that the cases share in layout but not in fact: GoogleTest makes a new fixture
// object for each case, so a victim damaged in one cannot spoil another.
class OutputOverInputTest : public ::testing::TestWithParam<OverwriteCase> {
protected:
    void SetUp() override
    {
        // This run has to come first, as the frames below are copies of the photo.png it writes.
        ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", scratch_.Path(), "--quiet"}).status, 0);
        const std::string bundle = scratch_.Path() + "/bundle";
        ASSERT_EQ(::mkdir(bundle.c_str(), 0755), 0);
        const std::string photo = ReadFile(scratch_.Path() + "/photo.png");
        // Both frames hold the same bytes, so the cases that expect f001.png to be named cannot be
        // met by comparing contents alone.
        WriteFile(bundle + "/f000.png", photo);
        WriteFile(bundle + "/f001.png", photo);
        WriteFile(bundle + "/capture.json", R"({"frames": [{"image": "f000.png"}, {"image": "f001.png"}]})");
        // A relative link target is resolved from the folder that holds the link, so this works
        // wherever the scratch folder lies.
        ASSERT_EQ(::symlink("bundle/f001.png", (scratch_.Path() + "/link.png").c_str()), 0);
        // A hard link is a second name for the same file, with no target to follow. Resolving the
        // path does not lead back to f000.png; the two names match by device and inode.
        ASSERT_EQ(::link((bundle + "/f000.png").c_str(), (scratch_.Path() + "/hard.png").c_str()), 0);
        ASSERT_EQ(::symlink("bundle", (scratch_.Path() + "/bundle-link").c_str()), 0);
    }

    ScratchFolder scratch_;
};

TEST_P(OutputOverInputTest, IsRefusedWithStatusTwoNamingBothAndTheInputStaysWhole)
{
    const std::string victim = scratch_.Path() + "/" + GetParam().victim;
    const std::string before = ReadFile(victim);
    // With an empty victim the comparison at the end would pass even if the run had truncated the
    // file.
    ASSERT_FALSE(before.empty());
    std::vector<std::string> args = GetParam().args;
    args.push_back("--quiet");
    // Running inside the scratch folder lets the arguments stay relative, and the expected
    // messages can then quote them exactly as typed.
    const CliOutcome outcome = RunOndrixIn(scratch_.Path(), args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    // The whole error text is compared, so one extra line, such as a progress note, fails the
    // case.
    EXPECT_EQ(outcome.err, "ondrix: command line: " + GetParam().message + "\n");
    EXPECT_EQ(ReadFile(victim), before) << GetParam().victim << " was overwritten";
}

// A message quotes the output path as typed and then, in brackets, the input as the run reaches
// it. With bundle-link as the bundle and bundle/f000.png as the report, the input is therefore
// named bundle-link/f000.png. For the two imports the output is a folder, which is refused both
// when it holds an input and when it is the input under another name; the last case watches
// capture.json because its victim is the folder as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverInputTest,
    ::testing::Values(
        OverwriteCase{"report over a frame", {"run", "bundle", "--frame-interval=0", "--report", "bundle/f000.png"},
                      "--report: \"bundle/f000.png\" is an input of this run (bundle/f000.png); writing it would "
                      "destroy the input; give another path",
                      "bundle/f000.png"},
        OverwriteCase{"report over a frame by a roundabout path",
                      {"run", "bundle", "--frame-interval=0", "--report", "./bundle/../bundle/f001.png"},
                      "--report: \"./bundle/../bundle/f001.png\" is an input of this run (bundle/f001.png); writing "
                      "it would destroy the input; give another path",
                      "bundle/f001.png"},
        OverwriteCase{"report through a symbolic link to a frame", {"run", "bundle", "--frame-interval=0", "-r", "link.png"},
                      "--report: \"link.png\" is an input of this run (bundle/f001.png); writing it would destroy "
                      "the input; give another path",
                      "bundle/f001.png"},
        OverwriteCase{"report over a hard link of a frame", {"run", "bundle", "--frame-interval=0", "-r", "hard.png"},
                      "--report: \"hard.png\" is an input of this run (bundle/f000.png); writing it would destroy "
                      "the input; give another path",
                      "bundle/f000.png"},
        OverwriteCase{"report over a frame of a linked bundle", {"run", "bundle-link", "--frame-interval=0", "-r", "bundle/f000.png"},
                      "--report: \"bundle/f000.png\" is an input of this run (bundle-link/f000.png); writing it "
                      "would destroy the input; give another path",
                      "bundle/f000.png"},
        OverwriteCase{"photo report over the photo", {"photo", "photo.png", "--report", "./photo.png"},
                      "--report: \"./photo.png\" is an input of this run (photo.png); writing it would destroy the "
                      "input; give another path",
                      "photo.png"},
        OverwriteCase{"import into the folder of its source images",
                      {"import", "bundle/f000.png", "bundle/f001.png", "bundle"},
                      "OUT: \"bundle\" is or holds an input of this run (bundle/f000.png); replacing it would "
                      "destroy the input; give another folder",
                      "bundle/f000.png"},
        OverwriteCase{"import of a folder into itself", {"import", "bundle", "bundle-link"},
                      "OUT: \"bundle-link\" is or holds an input of this run (bundle); replacing it would destroy "
                      "the input; give another folder",
                      "bundle/capture.json"}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return TestName(info.param.what); });

// ---- Memory checked from the headers, before decoding -------------------------------------

TEST(MemoryBudgetTest, PhotoWhoseDecodedSizeIsOverTheLimitIsRefusedWithTheFigure)
{
    // A frame of 8192x8192 has 67108864 pixels, or 64 MiB at one byte each. The expected 1.3 GiB
    // thus amounts to some twenty bytes per pixel, more than the 1G allowed here.
    ScratchFolder folder;
    const std::string photo = folder.Path() + "/small-file.jpg";
    WriteFile(photo, HostileJpeg(8192, 8192));
    // HostileJpeg yields 156 bytes whatever the dimensions, so the size on disk says nothing about
    // the memory needed and the figure has to come from the header.
    ASSERT_LT(ReadFile(photo).size(), 300u);
    const CliOutcome outcome = RunOndrix({"photo", photo, "--max-memory", "1G"});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err, "ondrix: " + photo +
                               ": a photo of 8192x8192 would need about 1.3 GiB of memory, over the limit of 1.0 GiB "
                               "(--max-memory)\n");
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
}

TEST(MemoryBudgetTest, BundleWhoseFramePoolIsOverTheDefaultLimitIsRefusedWithTheFigure)
{
    ScratchFolder folder;
    // No --max-memory is given, so the default of 2.0 GiB applies. Twenty such frames take 1.25
    // GiB at one byte per pixel, and the expected 2.3 GiB is a little under two bytes per pixel.
    WriteBundle(folder.Path(), HostileJpeg(8192, 8192), 20);
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--json"});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    const std::string message = folder.Path() +
                                "/capture.json: frames: 20 frames of up to 8192x8192 would need about 2.3 GiB of "
                                "memory, over the limit of 2.0 GiB (--max-memory)";
    EXPECT_EQ(outcome.err, "ondrix: " + message + "\n");
    // With --json the same text is also in the document on standard output, without the "ondrix: "
    // prefix and the newline. The default "" makes a missing key fail the comparison.
    EXPECT_EQ(outcome.Json().value("error", ""), message) << outcome.out;
}

TEST(MemoryBudgetTest, ImportWhoseFramesWouldNotFitIsRefusedBeforeDecoding)
{
    ScratchFolder folder;
    const std::string images = folder.Path() + "/burst";
    ASSERT_EQ(::mkdir(images.c_str(), 0755), 0);
    for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
        WriteFile(images + name, HostileJpeg(8192, 8192));
    }
    // The expected message carries the path of a.jpg, yet its figure covers the three frames
    // together: about 1.0 GiB against 512 MiB.
    const CliOutcome outcome = RunOndrix({"import", images, folder.Path() + "/out", "--max-memory", "512M"});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err, "ondrix: " + images +
                               "/a.jpg: 3 frames of up to 8192x8192 would need about 1.0 GiB of memory, over the "
                               "limit of 512 MiB (--max-memory)\n");
    // access fails when the path does not exist, so this also shows that the refusal came before
    // the output folder was created.
    EXPECT_FALSE(::access((folder.Path() + "/out").c_str(), F_OK) == 0) << "nothing written";
}

TEST(MemoryBudgetTest, ALimitThatHoldsTheRunLetsItThrough)
{
    // The second run below must finish with status 0, which needs the library nodes, so the test
    // is skipped while some are missing.
    if (!MissingNodes(kPeopleNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    ScratchFolder folder;
    WriteBundle(folder.Path(), HostileJpeg(512, 512), 3);
    // The two limits bracket the estimate of about 103 MiB: 100M is refused and 104M, in the next
    // run, is enough. A change to the estimate of a few MiB either way fails one of them.
    const CliOutcome refused = RunOndrix({"run", folder.Path(), "-q", "--max-memory", "100M"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("3 frames of up to 512x512 would need about 103 MiB of memory, over the limit of "
                               "100 MiB (--max-memory)"),
              std::string::npos)
        << refused.err;
    const CliOutcome run =
        RunOndrix({"run", folder.Path(), "-q", "--json", "--frame-interval", "0", "--max-memory", "104M"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json().value("frames", 0), 3) << run.out;
}

TEST(MemoryBudgetTest, LimitThatIsNoSizeIsAUsageError)
{
    // 3X has an unknown unit, 0 and 12K are below the 1M minimum, and -1G is negative. The last
    // value times 2^30 is about 1e26, far beyond 64 bits, so a product that wrapped round could
    // look like an acceptable size.
    for (const std::string limit : {"3X", "0", "12K", "-1G", "99999999999999999G"}) {
        // No unused.png is created, so getting the message about the limit shows that the option
        // is checked before the photo is opened.
        const CliOutcome outcome = RunOndrix({"photo", "unused.png", "--max-memory", limit});
        EXPECT_EQ(outcome.status, 2) << limit;
        EXPECT_EQ(outcome.err, "ondrix: command line: --max-memory: expected a size from 1M to 1024T (\"4G\", "
                               "\"512M\" or bytes), got \"" +
                                   limit + "\"\n");
    }
}

// ---- Odd input is bad input --------------------------------------------------------------

TEST(OddInputTest, FolderGivenAsAPhotoIsNamed)
{
    ScratchFolder folder;
    const CliOutcome outcome = RunOndrix({"photo", folder.Path()});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    // The path appears twice: once as the prefix naming the input and once inside the reason.
    EXPECT_EQ(outcome.err, "ondrix: " + folder.Path() + ": " + folder.Path() + " is a folder, not a PNG or JPEG image\n");
}

TEST(OddInputTest, PathsThatAreNotUtf8AreWrittenEscapedInJson)
{
    ScratchFolder scratch;
    // An error document naming such a path.
    const std::string missing = scratch.Path() + "/caf\xe9";
    // The folder exists but is empty, so the run gets as far as looking for capture.json. The lone
    // byte e9 would open a three-byte UTF-8 sequence and nothing valid follows it.
    ASSERT_EQ(::mkdir(missing.c_str(), 0755), 0);
    const CliOutcome error = RunOndrix({"run", missing, "--json"});
    EXPECT_EQ(error.status, 2) << error.err;
    const nlohmann::json document = error.Json();
    ASSERT_TRUE(document.is_object()) << error.out;
    // JSON text has to be valid UTF-8, so the bad byte is expected as the four characters \xE9,
    // which a parser reads back unchanged.
    EXPECT_EQ(document.value("error", ""), scratch.Path() + "/caf\\xE9/capture.json: missing (a capture bundle is a "
                                                            "folder holding capture.json)");
    EXPECT_EQ(document.value("exitStatus", 0), 2);

    // A result document naming such a bundle.
    if (!MissingNodes(kPeopleNodes).empty()) {
        // The check stands here and not at the top so that the error half above runs even without
        // the library nodes.
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
    }
    const std::string bundle = scratch.Path() + "/b\xff\xfe";
    ASSERT_EQ(::mkdir(bundle.c_str(), 0755), 0);
    // Copying the frames and capture.json of a working fixture leaves the folder name as the one
    // odd thing about this bundle. The bytes ff and fe occur nowhere in valid UTF-8.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "/f" + std::to_string(i) + ".nv21";
        WriteFile(bundle + name, ReadFile(FixturePath("still-life") + name));
    }
    WriteFile(bundle + "/capture.json", ReadFile(FixturePath("still-life") + "/capture.json"));
    const CliOutcome run = RunOndrix({"run", bundle, "--json", "-q", "--frame-interval", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json().value("input", ""), scratch.Path() + "/b\\xFF\\xFE") << run.out;
}

TEST(OddInputTest, ImportOfFilesWhoseNamesAreNotUtf8RecordsThemEscaped)
{
    ScratchFolder scratch;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", scratch.Path(), "--quiet"}).status, 0);
    const std::string photo = ReadFile(scratch.Path() + "/photo.png");
    const std::string first = scratch.Path() + "/a\xff.png";
    // The byte c3 announces a two-byte sequence, but 28 is a plain "(" and no continuation byte.
    // The escape must therefore cover c3 alone and keep the bracket, giving b\xC3(.png below.
    const std::string second = scratch.Path() + "/b\xc3\x28.png";
    WriteFile(first, photo);
    WriteFile(second, photo);
    const std::string bundle = scratch.Path() + "/bundle";
    const CliOutcome outcome = RunOndrix({"import", first, second, bundle, "--json", "--quiet"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.Json().value("frames", 0), 2) << outcome.out;
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // is_object check reports as an ordinary failure.
    const nlohmann::json capture = nlohmann::json::parse(ReadFile(bundle + "/capture.json"), nullptr, false);
    ASSERT_TRUE(capture.is_object());
    // The entries follow the order of the arguments, so index 0 is the first file and index 1 the
    // second.
    EXPECT_EQ(capture["frames"][0]["origin"], scratch.Path() + "/a\\xFF.png");
    EXPECT_EQ(capture["frames"][1]["origin"], scratch.Path() + "/b\\xC3(.png");
    EXPECT_EQ(capture["source"]["paths"][1], scratch.Path() + "/b\\xC3(.png");
}

}  // namespace
}  // namespace ondrix_cli_test
