/*
 * Checks how ActionDetectionListener::ConvertResult turns the raw bytes of an answer into an
 * action type and a confidence. Decoding is exercised alone, with a listener that has no node
 * behind it. Results start from marker values, so a refused answer shows as an unchanged result.
 * One test goes through a table of good and bad answers with their log lines, the other holds
 * random buffers against a small decoder of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>

#include "algos/action_detection/odx_action_detection_listener.h"
#include "fixtures/facestory/hex_fixture.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {


constexpr const char* kTag = "OdxActionDetectionAlgo";

std::vector<uint8_t> ThreeActionsFixture()
{
    return testing::LoadHexFixture(std::string(ONDRIX_TEST_DATA_DIR) + "/action_detection/three_actions.hex", 120);
}

// The copy is skipped for no bytes, because data() of an empty vector may be null and memcpy must
// not be given a null pointer even for length 0.
std::shared_ptr<AINeuralNetworkIonBuffer> TensorOf(const std::vector<uint8_t>& bytes)
{
    auto tensor = testing::MakeTensor(static_cast<uint32_t>(bytes.size()), 1, 1, 1, static_cast<int>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(tensor->GetBuffer(), bytes.data(), bytes.size());
    }
    return tensor;
}

// `size` must be at least 8, or the two copies write past the vector. What follows the pair stays
// zero.
std::vector<uint8_t> PairBytes(int32_t actionType, float confidence, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &actionType, 4);
    std::memcpy(bytes.data() + 4, &confidence, 4);
    return bytes;
}

class ActionDetectionListenerTest : public testing::OndrixTest {
protected:
    ActionDetectionListener listener_{nullptr};
};

TEST_F(ActionDetectionListenerTest, DecodesTheFirstPair)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        AITensorVec outputs;
        ActionDetectionResult expected;
        const char* error;
    } cases[] = {
        {"hand-made answer", {TensorOf(ThreeActionsFixture())}, {1, 0.8f}, nullptr},
        {"just one pair", {TensorOf(PairBytes(5, 0.5f, 8))}, {5, 0.5f}, nullptr},
        {"largest buffer taken", {TensorOf(PairBytes(4, 0.25f, 160))}, {4, 0.25f}, nullptr},
        {"buffer too large", {TensorOf(PairBytes(4, 0.25f, 161))}, {9, 0.375f}, "memcpy fail."},
        {"confidence not a number", {TensorOf(PairBytes(4, nan, 120))}, {9, 0.375f},
         "Action confidence is not a finite number."},
        {"no output", {}, {9, 0.375f}, "output error."},
        {"two outputs", {TensorOf(PairBytes(4, 0.25f, 120)), TensorOf(PairBytes(4, 0.25f, 120))}, {9, 0.375f},
         "output error."},
        {"empty slot", {nullptr}, {9, 0.375f}, "output error."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the log for each case keeps an error of the case before from satisfying this
        // one, and lets a good answer be checked as one that logs nothing at all.
        log_->Clear();
        // No pair built above holds 9 or 0.375, so finding them afterwards shows that nothing was
        // written, not even the type when only the confidence was bad.
        ActionDetectionResult result{9, 0.375f};
        listener_.ConvertResult(c.outputs, result);
        EXPECT_EQ(result.actionType, c.expected.actionType);
        EXPECT_EQ(result.confidence, c.expected.confidence);
        if (c.error != nullptr) {
            EXPECT_TRUE(log_->Contains(3, kTag, c.error));
        } else {
            EXPECT_TRUE(log_->Records().empty());
        }
    }
}

TEST_F(ActionDetectionListenerTest, RandomBytesNeverEscape)
{
    // The fixed seed makes a failing round come back under the same number.
    std::mt19937 random(1398);
    std::uniform_int_distribution<int> byte(0, 255);
    // The sizes reach below the 8 bytes of a pair and above the limit of 160, so short, ordinary
    // and oversized buffers all turn up.
    std::uniform_int_distribution<uint32_t> size(0, 200);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(size(random));
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(byte(random));
        }
        // What the answer layout says: the first pair of a buffer of at most 160 bytes (a
        // shorter one reads as zero-filled), kept only when its confidence is a number;
        // anything else leaves the result as it was.
        ActionDetectionResult expected{-7, 0.5f};
        if (!bytes.empty() && bytes.size() <= 160) {
            // Five bytes, for example, give the type its four and the confidence its first, with
            // the other three zero.
            std::vector<uint8_t> pair(8, 0);
            std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(bytes.size(), 8)),
                      pair.begin());
            ActionDetectionResult first{};
            std::memcpy(&first.actionType, pair.data(), 4);
            std::memcpy(&first.confidence, pair.data() + 4, 4);
            if (std::isfinite(first.confidence)) {
                expected = first;
            }
        }
        ActionDetectionResult result{-7, 0.5f};
        // A buffer of no bytes is passed as a null slot, for which the result must keep -7 and
        // 0.5.
        listener_.ConvertResult({bytes.empty() ? nullptr : TensorOf(bytes)}, result);
        ASSERT_TRUE(std::isfinite(result.confidence));
        ASSERT_EQ(result.actionType, expected.actionType) << "round " << round << ", " << bytes.size() << " bytes";
        ASSERT_EQ(result.confidence, expected.confidence) << "round " << round << ", " << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace norvi
