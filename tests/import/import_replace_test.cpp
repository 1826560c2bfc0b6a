// `ondrix import` over an existing bundle: the new bundle takes the old one's place only
// when it is whole. On a file system too small for it (a 2 MB tmpfs, mounted by the test
// where it may mount) the old bundle stays exactly as it was; a successful import keeps
// what the folder held beside its bundle.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "cli/cli_runner.h"
#include "import/footage.h"

namespace ondrix_cli_test {
namespace {

using ondrix_import_test::Footage;

// Every file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(entry.path(), folder).string();
        contents[relative] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<folder>";
    }
    return contents;
}

class ImportReplaceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (mounted_) {
            ::umount(disk_.c_str());
        }
    }

    // A 2 MB tmpfs at `disk_`; skips the test where mounting is not allowed.
    void MountSmallDisk()
    {
        disk_ = scratch_.Path() + "/disk";
        ASSERT_EQ(::mkdir(disk_.c_str(), 0755), 0);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=2m") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk import needs root or CAP_SYS_ADMIN";
        }
        mounted_ = true;
    }

    ScratchFolder scratch_;
    std::string disk_;
    bool mounted_ = false;
};

TEST_F(ImportReplaceTest, FullDiskLeavesTheOldBundleWhole)
{
    MountSmallDisk();
    if (IsSkipped()) {
        return;
    }
    const std::string bundle = disk_ + "/walk";
    const CliOutcome small =
        RunOndrix({"import", Footage("vtest.avi"), bundle, "--frames", "3", "--max-side", "64", "--quiet"});
    ASSERT_EQ(small.status, 0) << small.err;
    const std::map<std::string, std::string> before = Contents(disk_);
    ASSERT_EQ(before.size(), 5u) << "walk, capture.json and three frames";

    // 20 frames of 768x576 hold far more than 2 MB.
    const CliOutcome full = RunOndrix({"import", Footage("vtest.avi"), bundle, "--frames", "20", "--quiet"});
    EXPECT_EQ(full.status, 2) << full.err;
    EXPECT_EQ(full.err.rfind("ondrix: " + bundle + ": the import failed and the folder is unchanged: ", 0), 0u)
        << full.err;
    EXPECT_NE(full.err.find("(No space left on device)"), std::string::npos) << full.err;
    EXPECT_EQ(Contents(disk_), before) << "the old bundle, and nothing else, is left";
}

TEST_F(ImportReplaceTest, ReplacingABundleKeepsWhatElseItsFolderHolds)
{
    // Given with a trailing "/", new and then existing: the staging folder goes beside it.
    const std::string bundle = scratch_.Path() + "/walk";
    ASSERT_EQ(RunOndrix({"import", Footage("vtest.avi"), bundle + "/", "--frames", "5", "--max-side", "64", "--quiet"})
                  .status,
              0);
    ASSERT_EQ(::chmod(bundle.c_str(), 0750), 0);
    WriteFile(bundle + "/report.png", "the user's report");
    ASSERT_EQ(::mkdir((bundle + "/notes").c_str(), 0755), 0);
    WriteFile(bundle + "/notes/walk.txt", "the user's notes");
    // A frame of an older import that capture.json no longer names goes; the user's files
    // that only look like frames stay.
    WriteFile(bundle + "/f009.png", "a frame of an older import");
    for (const std::string name : {"f09.png", "f0009.png", "f00x.png", "g009.png", "f009.jpg", "f009.png.orig"}) {
        WriteFile(bundle + "/" + name, "the user's " + name);
    }
    const CliOutcome again = RunOndrix({"import", Footage("vtest.avi"), bundle + "/", "--start", "100", "--frames", "2",
                                        "--max-side", "64", "--quiet"});
    ASSERT_EQ(again.status, 0) << again.err;

    const std::map<std::string, std::string> after = Contents(scratch_.Path());
    std::vector<std::string> names;
    for (const auto& file : after) {
        names.push_back(file.first);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"walk", "walk/capture.json", "walk/f000.png", "walk/f0009.png", "walk/f001.png",
                                        "walk/f009.jpg", "walk/f009.png.orig", "walk/f00x.png", "walk/f09.png",
                                        "walk/g009.png", "walk/notes", "walk/notes/walk.txt", "walk/report.png"}));
    EXPECT_EQ(after.at("walk/report.png"), "the user's report");
    EXPECT_EQ(after.at("walk/notes/walk.txt"), "the user's notes");
    const nlohmann::json capture = nlohmann::json::parse(after.at("walk/capture.json"));
    EXPECT_EQ(capture["source"]["start"], 100);
    struct stat info {};
    ASSERT_EQ(::stat(bundle.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u) << "the folder keeps its permissions";
}

}  // namespace
}  // namespace ondrix_cli_test
