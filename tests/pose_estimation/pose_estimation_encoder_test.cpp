/*
 * Checks how a list of person poses is encoded into the bytes of an output tensor: the exact
 * layout, the limit on filled slots and the refusal of unusable outputs. Tensors start out filled
 * with 0xEE, so bytes the encoder wrote can be told from bytes it left alone.
 */
#include <gtest/gtest.h>

#include "fixtures/facestory/hex_fixture.h"
#include "model_services/pose_estimation_service.h"
#include "pose_estimation_test_support.h"

namespace norvi {
namespace {

using model_services::EncodePoseEstimationAnswer;
using model_services::kPoseEstimationAnswerBytes;
using model_services::PersonPose;
using model_services::PoseEstimationAnswer;
using testing::PoseWith;

std::string FixturePath(const std::string& name)
{
    return std::string(ONDRIX_TEST_DATA_DIR) + "/pose_estimation/" + name;
}

// The two persons that tests/fixtures/pose_estimation/two_persons.hex spells out.
PoseEstimationAnswer TwoPersons()
{
    // Each pair is a joint index and its x, y point. The values must stay in step with the hex
    // file.
    return {PoseWith({{0, {98.0f, 49.0f}}, {6, {49.0f, 147.0f}}, {13, {98.0f, 24.5f}}}),
            PoseWith({{9, {147.0f, 196.0f}}, {12, {196.0f, 10.0f}}})};
}

// Copies the tensor's full size, so comparisons also cover bytes beyond the encoded layout.
std::vector<uint8_t> BytesOf(const std::shared_ptr<AINeuralNetworkIonBuffer>& tensor)
{
    const auto* data = static_cast<const uint8_t*>(tensor->GetBuffer());
    return std::vector<uint8_t>(data, data + tensor->GetSize());
}

class PoseEstimationEncoderTest : public testing::OndrixTest {};

TEST_F(PoseEstimationEncoderTest, WritesTheHandMadeLayout)
{
    const auto expected = testing::LoadHexFixture(FixturePath("two_persons.hex"), kPoseEstimationAnswerBytes);
    auto output = testing::MakeTensor(kPoseEstimationAnswerBytes, 1, 1, 1, kPoseEstimationAnswerBytes, 0xEE);
    ASSERT_EQ(EncodePoseEstimationAnswer(TwoPersons(), {output}), 0);
    EXPECT_EQ(BytesOf(output), expected) << "the whole layout, unused bytes zeroed";
}

TEST_F(PoseEstimationEncoderTest, ReportsEveryPersonButFillsTenSlots)
{
    PoseEstimationAnswer persons(12, PoseWith({{13, {1.0f, 1.0f}}}));
    // The 8 extra bytes act as a guard area behind the layout.
    const uint32_t larger = kPoseEstimationAnswerBytes + 8;
    auto output = testing::MakeTensor(larger, 1, 1, 1, larger, 0xEE);
    ASSERT_EQ(EncodePoseEstimationAnswer(persons, {output}), 0);
    const auto bytes = BytesOf(output);
    // The leading count is a little-endian 32-bit value and reports all 12 persons, although only
    // slots 0 to 9 are filled. A reader must cap it at ten before walking the slots.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<uint8_t>{12, 0, 0, 0}));
    // Neck x of slot 9 at 4 + 112 * 9 + 104 = 1116: 1.0f.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 1116, bytes.begin() + 1120)),
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3f}));
    // The guard bytes must keep their fill: persons 11 and 12 must not spill over, and zeroing
    // must stop at the layout's end.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + kPoseEstimationAnswerBytes, bytes.end())),
              std::vector<uint8_t>(8, 0xEE))
        << "nothing past the layout";
}

TEST_F(PoseEstimationEncoderTest, RefusesOutputsThatCannotHoldTheLayout)
{
    // One byte short is enough to be refused, and the size has to be checked before the first
    // write for the fill to survive.
    auto small = testing::MakeTensor(kPoseEstimationAnswerBytes - 1, 1, 1, 1, kPoseEstimationAnswerBytes - 1, 0xEE);
    EXPECT_EQ(EncodePoseEstimationAnswer(TwoPersons(), {small}), 1);
    EXPECT_EQ(BytesOf(small), std::vector<uint8_t>(kPoseEstimationAnswerBytes - 1, 0xEE)) << "nothing written";
    // A missing tensor and a null one give the same error code as one that is too small.
    EXPECT_EQ(EncodePoseEstimationAnswer(TwoPersons(), {}), 1);
    EXPECT_EQ(EncodePoseEstimationAnswer(TwoPersons(), {nullptr}), 1);
}

}  // namespace
}  // namespace norvi
