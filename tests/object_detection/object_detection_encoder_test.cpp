/*
 * Checks the bytes that EncodeObjectDetectionAnswer writes into an output tensor. Each test fills
 * a tensor with 0xEE first, so a byte the encoder leaves alone can still be told from one it sets
 * to zero. The expected bytes come from a hand-made hex fixture or from literals in the test, not
 * from the encoder. An output that is missing or too small has to be refused with 1.
 */
#include <gtest/gtest.h>

#include "fixtures/facestory/hex_fixture.h"
#include "model_services/object_detection_service.h"
#include "object_detection_test_support.h"

namespace norvi {
namespace {

using model_services::EncodeObjectDetectionAnswer;
using model_services::kObjectDetectionAnswerBytes;
using model_services::ObjectDetectionAnswer;
using testing::Object;

// The four slots that tests/fixtures/object_detection/four_slots.hex spells out.
ObjectDetectionAnswer FourSlots()
{
    return {Object(0.9f, 1, 0.125f, 0.25f, 0.5f, 0.75f), Object(0.0f, 2, 0.25f, 0.125f, 0.625f, 1.0f),
            Object(0.5f, 3, 0.5f, 0.375f, 0.875f, 0.625f), Object(0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f)};
}

std::vector<uint8_t> BytesOf(const std::shared_ptr<IAITensor>& tensor)
{
    // The tensor must be an AISimpleTensor, because the result of the cast is used as it is. The
    // bytes are copied, so the returned vector does not follow later changes of the tensor.
    auto simple = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    const auto* data = static_cast<const uint8_t*>(simple->GetBuffer());
    return std::vector<uint8_t>(data, data + simple->GetSize());
}

class ObjectDetectionEncoderTest : public testing::OndrixTest {};

TEST_F(ObjectDetectionEncoderTest, WritesTheHandMadeLayout)
{
    const auto expected =
        testing::LoadHexFixture(testing::ObjectFixturePath("four_slots.hex"), kObjectDetectionAnswerBytes);
    auto output = testing::MakeTensor(kObjectDetectionAnswerBytes, 1, 1, 1, kObjectDetectionAnswerBytes, 0xEE);
    ASSERT_EQ(EncodeObjectDetectionAnswer(FourSlots(), {output}), 0);
    EXPECT_EQ(BytesOf(output), expected) << "every slot byte for byte, the empty slots zeroed";
}

TEST_F(ObjectDetectionEncoderTest, FillsTenSlotsAndNothingPastThem)
{
    ObjectDetectionAnswer objects;
    for (int32_t i = 0; i < 11; ++i) {
        // Labels run from -1 to -11, so a label tells which object landed in a slot: i = 9 gives
        // -10, stored as f6 ff ff ff in little-endian order.
        objects.push_back(Object(1.0f, -1 - i));
    }
    // Eight bytes of room after the layout would take the start of an eleventh slot if one were
    // written.
    const uint32_t larger = kObjectDetectionAnswerBytes + 8;
    auto output = testing::MakeTensor(larger, 1, 1, 1, larger, 0xEE);
    ASSERT_EQ(EncodeObjectDetectionAnswer(objects, {output}), 0);
    const auto bytes = BytesOf(output);
    // Slot 9 at 216: score 1.0 at 232, label -10 at 236.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 232, bytes.begin() + 240)),
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3f, 0xf6, 0xff, 0xff, 0xff}));
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + kObjectDetectionAnswerBytes, bytes.end())),
              std::vector<uint8_t>(8, 0xEE))
        << "the eleventh object has no slot";
}

TEST_F(ObjectDetectionEncoderTest, NoObjectsIsAllZero)
{
    auto output = testing::MakeTensor(kObjectDetectionAnswerBytes, 1, 1, 1, kObjectDetectionAnswerBytes, 0xEE);
    ASSERT_EQ(EncodeObjectDetectionAnswer({}, {output}), 0);
    EXPECT_EQ(BytesOf(output), std::vector<uint8_t>(kObjectDetectionAnswerBytes, 0));
}

TEST_F(ObjectDetectionEncoderTest, RefusesOutputsThatCannotHoldTheLayout)
{
    // One byte too few is enough for a refusal, and the fill must survive it, so the size has to
    // be checked before the first write.
    auto small = testing::MakeTensor(kObjectDetectionAnswerBytes - 1, 1, 1, 1, kObjectDetectionAnswerBytes - 1, 0xEE);
    EXPECT_EQ(EncodeObjectDetectionAnswer(FourSlots(), {small}), 1);
    EXPECT_EQ(BytesOf(small), std::vector<uint8_t>(kObjectDetectionAnswerBytes - 1, 0xEE)) << "nothing written";
    EXPECT_EQ(EncodeObjectDetectionAnswer(FourSlots(), {}), 1);
    EXPECT_EQ(EncodeObjectDetectionAnswer(FourSlots(), {nullptr}), 1);
}

}  // namespace
}  // namespace norvi
