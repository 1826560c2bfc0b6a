/*
 * Feeds raw answer buffers to OdxObjectDetectionListener::ConvertResult and checks which slots
 * become DetectionBox entries and what is logged for the rest. An answer is ten slots of 24 bytes;
 * the input comes from a hex fixture, from boxes copied in with PutSlot, or from random bytes.
 * Convert runs a fresh listener on an empty list, so the cases do not affect one another except
 * through the log, which the fixture provides as log_.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "algos/object_detection/odx_object_detection_listener.h"
#include "fixtures/facestory/hex_fixture.h"
#include "object_detection_test_support.h"

namespace norvi {
namespace {

// Ten slots of 24 bytes. Larger buffers are accepted and read up to here, smaller ones are
// rejected.
constexpr uint32_t kAnswerBytes = 240;
constexpr uint32_t kSlotBytes = 24;
constexpr const char* kListenerTag = "OdxObjectDetectionListener";

// A host tensor that is not a byte buffer.
class OpaqueTensor : public IAITensor {
public:
    bool Init(const AITensorDescription& /*description*/) override { return true; }
};

void PutSlot(std::vector<uint8_t>& bytes, uint32_t slot, const DetectionBox& box)
{
    // Copies the struct as it lies in memory, so DetectionBox must match the slot layout and fit
    // in 24 bytes. There is no bounds check: slot 9 starts at 216 and ends at 240, the last that
    // fits a plain answer.
    std::memcpy(bytes.data() + kSlotBytes * slot, &box, sizeof(box));
}

std::vector<DetectionBox> Convert(const AITensorVec& outputs)
{
    // The null argument means that the conversion has to work from the outputs alone.
    OdxObjectDetectionListener listener(nullptr);
    std::vector<DetectionBox> boxes;
    listener.ConvertResult(outputs, boxes);
    return boxes;
}

// Compares exactly, without a tolerance, because the numbers are copied from the buffer and not
// computed.
void ExpectBox(const DetectionBox& box, const DetectionBox& expected)
{
    EXPECT_EQ(box.left, expected.left);
    EXPECT_EQ(box.top, expected.top);
    EXPECT_EQ(box.right, expected.right);
    EXPECT_EQ(box.bottom, expected.bottom);
    EXPECT_EQ(box.score, expected.score);
    EXPECT_EQ(box.label, expected.label);
}

class ObjectDetectionConvertTest : public testing::OndrixTest {};

TEST_F(ObjectDetectionConvertTest, ScoredSlotsOfTheHandMadeAnswerBecomeBoxes)
{
    // Slot scores 0.9, 0, 0.5, 0 and six empty slots: the first and the third slot.
    const auto answer = testing::LoadHexFixture(testing::ObjectFixturePath("four_slots.hex"), kAnswerBytes);
    // Slots without a score leave no gap: the third slot becomes boxes[1], and the order of the
    // slots is kept.
    const auto boxes = Convert(testing::TensorOf(answer));
    ASSERT_EQ(boxes.size(), 2u);
    ExpectBox(boxes[0], DetectionBox{0.125f, 0.25f, 0.5f, 0.75f, 0.9f, 1});
    ExpectBox(boxes[1], DetectionBox{0.5f, 0.375f, 0.875f, 0.625f, 0.5f, 3});
}

TEST_F(ObjectDetectionConvertTest, AppendsToTheGivenList)
{
    const auto answer = testing::LoadHexFixture(testing::ObjectFixturePath("four_slots.hex"), kAnswerBytes);
    OdxObjectDetectionListener listener(nullptr);
    // A box already in the list must survive and stay in front of the new ones.
    std::vector<DetectionBox> boxes{DetectionBox{0, 0, 1, 1, 0.25f, 7}};
    listener.ConvertResult(testing::TensorOf(answer), boxes);
    EXPECT_EQ(testing::Scores(boxes), (std::vector<float>{0.25f, 0.9f, 0.5f}));
}

TEST_F(ObjectDetectionConvertTest, MalformedOutputsGiveTheirMessageAndNoBoxes)
{
    const auto answer = testing::LoadHexFixture(testing::ObjectFixturePath("four_slots.hex"), kAnswerBytes);
    // A valid tensor, so the case that passes it twice can fail only on the number of outputs.
    const auto good = testing::TensorOf(answer)[0];
    struct Case {
        const char* what;
        AITensorVec outputs;
        const char* message;
    } cases[] = {
        {"no output", {}, "Output result number error."},
        {"an extra output", {good, good}, "Output result number error."},
        {"empty slot", {nullptr}, "nnTensor or GetBuffer is nullptr."},
        {"not a byte buffer", {std::make_shared<OpaqueTensor>()}, "nnTensor or GetBuffer is nullptr."},
        {"no buffer", {std::make_shared<AINeuralNetworkIonBuffer>()}, "nnTensor or GetBuffer is nullptr."},
        {"short by one byte", testing::TensorOf(std::vector<uint8_t>(answer.begin(), answer.end() - 1)),
         "Process output buffer error. GetSize: 239, resultBuffer: 0."},
        {"four bytes", testing::TensorOf(std::vector<uint8_t>(4, 0x3f)),
         "Process output buffer error. GetSize: 4, resultBuffer: 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without clearing, messages shared by several cases would add up and the count of 1 would
        // fail.
        log_->Clear();
        EXPECT_TRUE(Convert(c.outputs).empty());
        EXPECT_EQ(log_->Count(3, kListenerTag, c.message), 1u);
    }
}

TEST_F(ObjectDetectionConvertTest, ReadsTenSlotsOfALargerBuffer)
{
    // Room for twelve slots, 288 bytes. All twelve get a score above 0, so reading past the tenth
    // would show up as extra boxes.
    std::vector<uint8_t> bytes(kAnswerBytes + 2 * kSlotBytes, 0);
    for (uint32_t slot = 0; slot < 12; ++slot) {
        PutSlot(bytes, slot, DetectionBox{0.1f, 0.1f, 0.2f, 0.2f, 0.05f * static_cast<float>(slot + 1), 1});
    }
    const auto boxes = Convert(testing::TensorOf(bytes));
    ASSERT_EQ(boxes.size(), 10u);
    // The tenth slot was filled with the same multiplication, 0.05f * 10.0f, so exact equality
    // holds.
    EXPECT_EQ(boxes.back().score, 0.05f * 10.0f);
}

TEST_F(ObjectDetectionConvertTest, SkipsSlotsWithoutAScoreOrWithNumbersThatAreNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> bytes(kAnswerBytes, 0);
    PutSlot(bytes, 0, DetectionBox{0.1f, 0.1f, 0.2f, 0.2f, -0.5f, 1});   // negative score
    PutSlot(bytes, 1, DetectionBox{0.1f, 0.1f, 0.2f, 0.2f, nan, 1});     // no score at all
    PutSlot(bytes, 2, DetectionBox{inf, 0.1f, 0.2f, 0.2f, 0.7f, 1});     // cannot be measured
    PutSlot(bytes, 3, DetectionBox{0.1f, 0.1f, 0.2f, nan, 0.6f, 2});
    // Infinity is above 0, so this slot passes the score test and is dropped by the check for
    // finite numbers, which logs it.
    PutSlot(bytes, 4, DetectionBox{0.1f, 0.1f, 0.2f, 0.2f, inf, 3});
    PutSlot(bytes, 9, DetectionBox{0.5f, 0.5f, 0.6f, 0.6f, 1e-30f, 3});  // tiny, but above 0
    const auto boxes = Convert(testing::TensorOf(bytes));
    // Only slot 9 is left. Slots 5 to 8 are still all zero and count as empty.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].score, 1e-30f);
    for (const char* message : {"Slot 2 holds a number that is not finite, skipped.",
                                "Slot 3 holds a number that is not finite, skipped.",
                                "Slot 4 holds a number that is not finite, skipped."}) {
        EXPECT_TRUE(log_->Contains(3, kListenerTag, message)) << message;
    }
    // A NaN score is no score above 0: an empty slot like any other.
    EXPECT_FALSE(log_->Contains(3, kListenerTag, "Slot 1 holds a number that is not finite, skipped."));
}

TEST_F(ObjectDetectionConvertTest, RandomBytesNeverGiveMoreThanTenMeasurableBoxes)
{
    // The fixed seed gives the same buffers on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> byte(0, 255);
    // Sizes run from 0 to 720 bytes. About a third of them are too short, which is why the even
    // rounds use the exact size and always reach the slots.
    std::uniform_int_distribution<uint32_t> size(0, 3 * kAnswerBytes);
    for (int round = 0; round < 500; ++round) {
        // Every other round the buffer has exactly the answer's size.
        const uint32_t bytes = round % 2 == 0 ? kAnswerBytes : size(random);
        std::vector<uint8_t> data(bytes);
        for (auto& b : data) {
            b = static_cast<uint8_t>(byte(random));
        }
        // A size of 0 is represented by a tensor that was never given a buffer.
        AITensorVec outputs = bytes == 0 ? AITensorVec{std::make_shared<AINeuralNetworkIonBuffer>()}
                                         : testing::TensorOf(data);
        const auto boxes = Convert(outputs);
        ASSERT_LE(boxes.size(), 10u);
        if (bytes < kAnswerBytes) {
            ASSERT_TRUE(boxes.empty());
        }
        for (const auto& box : boxes) {
            // Random bytes can also form NaN, infinite or negative floats; none of these may get
            // through to a box.
            ASSERT_GT(box.score, 0.0f);
            ASSERT_TRUE(std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
                        std::isfinite(box.bottom) && std::isfinite(box.score));
        }
    }
}

}  // namespace
}  // namespace norvi
