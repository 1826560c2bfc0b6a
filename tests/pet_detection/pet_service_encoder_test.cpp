/*
 * Checks the byte layout that the two answer encoders write into output tensors. Each tensor
 * starts out filled with 0xEE, so a byte the encoder fails to write, or writes where it must not,
 * shows up in the comparison. Full layouts are compared with hex fixtures, while the overflow and
 * refusal cases are checked directly on the bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/facestory/hex_fixture.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "pet_test_support.h"

namespace norvi {
namespace {

using model_services::EncodePetAttributeAnswer;
using model_services::EncodePetLocationAnswer;
using model_services::kPetAttributeAnswerBytes;
using model_services::kPetLocationAnswerBytes;
using model_services::PetAttributeAnswer;
using model_services::PetFaceDescription;
using model_services::PetLocationAnswer;

// The three slots that tests/fixtures/pet_detection/three_slots.hex spells out byte by byte.
PetLocationAnswer ThreeSlots()
{
    // The coordinates and scores here are sums of powers of two, which a float holds exactly, so
    // the fixture can be compared byte for byte without rounding.
    PetFaceDescription first = testing::FaceSlot(0.25f, 0.125f, 0.75f, 0.5f, 0.875f);
    first.keyPoints = {{{0.375f, 0.25f}, {0.625f, 0.25f}, {0.5f, 0.375f}, {0.4375f, 0.4375f}, {0.5625f, 0.4375f}}};
    PetFaceDescription empty = testing::FaceSlot(0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    PetFaceDescription third = testing::FaceSlot(0.125f, 0.25f, 0.375f, 0.625f, 1.0f);
    // Only the first and last key points are set; the three between keep what FaceSlot left in
    // them.
    third.keyPoints[0] = {120.0f, 64.0f};
    third.keyPoints[4] = {200.5f, 64.0f};
    return {first, empty, third};
}

std::vector<uint8_t> BytesOf(const std::shared_ptr<AINeuralNetworkIonBuffer>& tensor)
{
    // Copies the tensor's full size, including any bytes past the layout, which the overflow test
    // relies on. The tensor must not be null.
    const auto* data = static_cast<const uint8_t*>(tensor->GetBuffer());
    return std::vector<uint8_t>(data, data + tensor->GetSize());
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    // The range is half open: 272 to 276 gives four bytes. It needs from <= to <= bytes.size(), as
    // nothing is checked here.
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class PetServiceEncoderTest : public testing::OndrixTest {};

TEST_F(PetServiceEncoderTest, PetFacesFillTheHandMadeLayout)
{
    const auto expected = testing::LoadHexFixture(testing::FixturePath("three_slots.hex"), kPetLocationAnswerBytes);
    auto output = testing::MakeTensor(kPetLocationAnswerBytes, 1, 1, 1, kPetLocationAnswerBytes, 0xEE);
    ASSERT_EQ(EncodePetLocationAnswer(ThreeSlots(), {output}), 0);
    EXPECT_EQ(BytesOf(output), expected) << "every slot as written by hand, reserved and unused bytes zeroed";
}

TEST_F(PetServiceEncoderTest, PetFacesBeyondFiveSlotsAreNotWritten)
{
    // One face more than the layout has slots. The encoder still returns 0 and drops the sixth,
    // whose slot would start at 5 * 64 = 320.
    PetLocationAnswer faces(6, testing::FaceSlot(0.0f, 0.0f, 1.0f, 1.0f, 1.0f));
    // The eight spare bytes are real tensor memory, so a write past the layout can be seen in
    // them.
    const uint32_t larger = kPetLocationAnswerBytes + 8;
    auto output = testing::MakeTensor(larger, 1, 1, 1, larger, 0xEE);
    ASSERT_EQ(EncodePetLocationAnswer(faces, {output}), 0);
    const auto bytes = BytesOf(output);
    // Score of slot 4 at 4 * 64 + 16: 1.0f.
    EXPECT_EQ(Slice(bytes, 272, 276), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3f}));
    EXPECT_EQ(Slice(bytes, kPetLocationAnswerBytes, larger), std::vector<uint8_t>(8, 0xEE)) << "nothing past the layout";
}

TEST_F(PetServiceEncoderTest, AttributeFillsTheHandMadeLayout)
{
    const auto expected = testing::LoadHexFixture(testing::FixturePath("attribute.hex"), kPetAttributeAnswerBytes);
    auto output = testing::MakeTensor(kPetAttributeAnswerBytes, 1, 1, 1, kPetAttributeAnswerBytes, 0xEE);
    // 258 is 0x0102: its two low bytes differ, so a swapped byte order or a value cut to one byte
    // would not match.
    ASSERT_EQ(EncodePetAttributeAnswer(PetAttributeAnswer{258, 0.75f, 0.25f}, {output}), 0);
    EXPECT_EQ(BytesOf(output), expected);
}

TEST_F(PetServiceEncoderTest, OutputsThatCannotHoldTheLayoutAreLeftAlone)
{
    // One byte too short is enough for a refusal, and the size has to be checked before the first
    // write, since the whole buffer must still be 0xEE.
    auto smallFaces = testing::MakeTensor(kPetLocationAnswerBytes - 1, 1, 1, 1, kPetLocationAnswerBytes - 1, 0xEE);
    EXPECT_EQ(EncodePetLocationAnswer(ThreeSlots(), {smallFaces}), 1);
    EXPECT_EQ(BytesOf(smallFaces), std::vector<uint8_t>(kPetLocationAnswerBytes - 1, 0xEE));
    auto smallAttribute = testing::MakeTensor(kPetAttributeAnswerBytes - 1, 1, 1, 1, kPetAttributeAnswerBytes - 1, 0xEE);
    EXPECT_EQ(EncodePetAttributeAnswer(PetAttributeAnswer{1, 0.5f, 0.5f}, {smallAttribute}), 1);
    EXPECT_EQ(BytesOf(smallAttribute), std::vector<uint8_t>(kPetAttributeAnswerBytes - 1, 0xEE));
    // An empty output list and a null tensor are refused with the same code as a short one.
    EXPECT_EQ(EncodePetLocationAnswer(ThreeSlots(), {}), 1);
    EXPECT_EQ(EncodePetAttributeAnswer(PetAttributeAnswer{}, {nullptr}), 1);
}

}  // namespace
}  // namespace norvi
