// `ondrix run --quality-guard`: the option reaches the library, and its move is explained.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 30;
constexpr int kNoisyFrame = 15;

// A raw NV21 frame: a texture of 8 x 8 blocks of grey levels 40 .. 199, the same in every
// frame, with uniform noise of +-30 grey levels on top when `noisy`; neutral chroma.
std::string Frame(bool noisy)
{
    std::string bytes(kWidth * kHeight * 3 / 2, static_cast<char>(128));
    uint32_t blockSeed = 12345;
    std::vector<int> blocks;
    for (int b = 0; b < (kWidth / 8) * (kHeight / 8); ++b) {
        blockSeed = blockSeed * 1664525u + 1013904223u;
        blocks.push_back(40 + static_cast<int>((blockSeed >> 16) % 160));
    }
    uint32_t noiseSeed = 777;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int level = blocks[static_cast<size_t>((y / 8) * (kWidth / 8) + x / 8)];
            if (noisy) {
                noiseSeed = noiseSeed * 1664525u + 1013904223u;
                level += static_cast<int>((noiseSeed >> 16) % 61) - 30;
            }
            bytes[static_cast<size_t>(y * kWidth + x)] = static_cast<char>(level < 0 ? 0 : level > 255 ? 255 : level);
        }
    }
    return bytes;
}

std::vector<int> BestFrames(const nlohmann::json& run)
{
    return run.value("bestFrames", std::vector<int>());
}

size_t GuardMoves(const nlohmann::json& run)
{
    size_t moves = 0;
    for (const auto& move : run["explanation"]["refinement"]) {
        moves += move.value("measure", "").rfind("quality guard", 0) == 0 ? 1 : 0;
    }
    return moves;
}

// Nobody in the picture: the capture is rated by sharpness, and the noisy frame 15 measures
// sharpest. With the guard it gives way to its clean neighbour 14.
TEST(CliQualityGuardTest, ANoisyRecommendedFrameGivesWayToACleanNeighbour)
{
    const auto missing = MissingNodes(kPeopleNodes);
    if (!missing.empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(missing);
    }
    ScratchFolder bundle;
    nlohmann::json capture = {{"width", kWidth}, {"height", kHeight}, {"frames", nlohmann::json::array()}};
    for (int f = 0; f < kFrames; ++f) {
        const std::string name = "f" + std::to_string(f) + ".nv21";
        WriteFile(bundle.Path() + "/" + name, Frame(f == kNoisyFrame));
        capture["frames"].push_back({{"image", name}});
    }
    WriteFile(bundle.Path() + "/capture.json", capture.dump());

    const CliOutcome plain = RunOndrix({"run", bundle.Path(), "--json", "--frame-interval", "10"});
    const CliOutcome guarded = RunOndrix({"run", bundle.Path(), "--json", "--frame-interval", "10", "--quality-guard"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(guarded.status, 0) << guarded.err;
    const nlohmann::json plainRun = plain.Json();
    const nlohmann::json guardedRun = guarded.Json();
    // The sharpest frame, then the first frames outside two frames of it.
    EXPECT_EQ(BestFrames(plainRun), (std::vector<int>{15, 0, 3}));
    EXPECT_EQ(BestFrames(guardedRun), (std::vector<int>{14, 0, 3}));
    EXPECT_EQ(GuardMoves(plainRun), 0u);
    ASSERT_EQ(GuardMoves(guardedRun), 1u);
    for (const auto& move : guardedRun["explanation"]["refinement"]) {
        if (move.value("measure", "") == "quality guard: noise") {
            EXPECT_EQ(move.value("from", -1), 15);
            EXPECT_EQ(move.value("to", -1), 14);
            EXPECT_EQ(move["window"], nlohmann::json::array({10, 20}));
            EXPECT_GT(move.value("fromValue", 0.0), move.value("toValue", 0.0));
            EXPECT_EQ(move.value("why", ""), "clearly better image of the same moment");
        }
    }
    EXPECT_EQ(SchemaViolation(guardedRun), "");
}

}  // namespace
}  // namespace ondrix_cli_test
