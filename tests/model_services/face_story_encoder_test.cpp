/*
 * Checks the bytes that EncodeFaceStoryAnswer writes to an output tensor: a 4-byte face count,
 * then slots of 6004 bytes, one per face. The tests hand it a list of faces and a tensor prefilled
 * with 0xEE, copy the buffer out with BytesOf and compare it with a hex fixture or with bytes
 * spelled out in place. The prefill tells bytes that the encoder zeroed from bytes that it never
 * touched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/facestory/hex_fixture.h"
#include "model_services/face_story_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using model_services::EncodeFaceStoryAnswer;
using model_services::FaceDescription;
using model_services::FaceStoryAnswer;
using model_services::kFaceStoryAnswerBytes;

// The two faces that tests/fixtures/facestory/two_faces.hex spells out byte by byte.
FaceStoryAnswer TwoFaces()
{
    // The values are short sums of powers of two, such as 0.3125 = 0.25 + 0.0625, so a float holds
    // them exactly and their bytes can be compared without rounding.
    FaceDescription first;
    first.score = 0.875f;
    first.left = 0.25f;
    first.top = 0.125f;
    first.right = 0.75f;
    first.bottom = 0.5f;
    first.landmarks[0] = {0.5f, 0.25f};
    first.landmarks[65] = {0.375f, 0.3125f};
    first.landmarks[144] = {0.625f, 0.875f};
    first.landmarkScores[0] = 1.0f;
    first.landmarkScores[65] = 0.75f;
    first.landmarkScores[144] = 0.5f;
    first.yaw = -30.0f;
    first.age = 25.0f;
    first.smileScore = 0.5f;
    first.eyeCloseScore = 0.0625f;
    first.surpriseScore = 0.25f;
    first.cryScore = 0.125f;

    // Landmarks, smile and surprise scores stay unset here, so the second slot also covers fields
    // left at their defaults.
    FaceDescription second;
    second.score = 0.5f;
    second.left = 0.5f;
    second.top = 0.5f;
    second.right = 1.0f;
    second.bottom = 1.0f;
    second.yaw = 15.0f;
    second.age = 40.0f;
    second.eyeCloseScore = 1.0f;
    second.cryScore = 0.75f;
    return {first, second};
}

std::vector<uint8_t> BytesOf(const std::shared_ptr<AINeuralNetworkIonBuffer>& tensor)
{
    const auto* data = static_cast<const uint8_t*>(tensor->GetBuffer());
    return std::vector<uint8_t>(data, data + tensor->GetSize());
}

// Index of the first differing byte, for a readable failure.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // When one vector is the start of the other, the loop stops at the shorter length. A result
    // equal to b.size() means every byte of b was matched, but does not tell whether a is longer.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

class FaceStoryEncoderTest : public testing::OndrixTest {};

TEST_F(FaceStoryEncoderTest, WritesTheHandMadeLayout)
{
    const auto expected = testing::LoadHexFixture(testing::FaceFixturePath("two_faces.hex"), kFaceStoryAnswerBytes);
    auto output = testing::MakeTensor(kFaceStoryAnswerBytes, 1, 1, 1, kFaceStoryAnswerBytes, 0xEE);
    ASSERT_EQ(EncodeFaceStoryAnswer(TwoFaces(), {output}), 0);
    const auto written = BytesOf(output);
    EXPECT_EQ(FirstDifference(written, expected), expected.size()) << "the whole layout, reserved bytes zeroed";
}

TEST_F(FaceStoryEncoderTest, ReportsEveryFaceButFillsTenSlots)
{
    // One face more than there are slots. The count must still say 11, stored with its lowest byte
    // first.
    FaceStoryAnswer faces(11);
    for (size_t i = 0; i < faces.size(); ++i) {
        faces[i].score = 1.0f;
    }
    // The 8 spare bytes would catch an eleventh slot spilling over the end of the layout.
    const uint32_t larger = kFaceStoryAnswerBytes + 8;
    auto output = testing::MakeTensor(larger, 1, 1, 1, larger, 0xEE);
    ASSERT_EQ(EncodeFaceStoryAnswer(faces, {output}), 0);
    const auto bytes = BytesOf(output);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<uint8_t>{11, 0, 0, 0}));
    // Score of slot 9 at 4 + 6004 * 9 + 4 = 54044: 1.0f.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 54044, bytes.begin() + 54048)),
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3f}));
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + kFaceStoryAnswerBytes, bytes.end())),
              std::vector<uint8_t>(8, 0xEE))
        << "nothing past the layout";
}

TEST_F(FaceStoryEncoderTest, NoFacesIsAZeroCount)
{
    // If only the count were written, the slots would still hold 0xEE and the comparison below
    // would fail.
    auto output = testing::MakeTensor(kFaceStoryAnswerBytes, 1, 1, 1, kFaceStoryAnswerBytes, 0xEE);
    ASSERT_EQ(EncodeFaceStoryAnswer({}, {output}), 0);
    EXPECT_EQ(BytesOf(output), std::vector<uint8_t>(kFaceStoryAnswerBytes, 0));
}

TEST_F(FaceStoryEncoderTest, RefusesOutputsThatCannotHoldTheLayout)
{
    // One byte short is enough to be refused, and the size has to be checked before the first
    // write for the buffer to stay 0xEE.
    auto small = testing::MakeTensor(kFaceStoryAnswerBytes - 1, 1, 1, 1, kFaceStoryAnswerBytes - 1, 0xEE);
    EXPECT_EQ(EncodeFaceStoryAnswer(TwoFaces(), {small}), 1);
    EXPECT_EQ(BytesOf(small), std::vector<uint8_t>(kFaceStoryAnswerBytes - 1, 0xEE)) << "nothing written";
    EXPECT_EQ(EncodeFaceStoryAnswer(TwoFaces(), {}), 1);
    EXPECT_EQ(EncodeFaceStoryAnswer(TwoFaces(), {nullptr}), 1);
}

}  // namespace
}  // namespace norvi
