/*
 * Checks the bytes EncodeActionDetectionAnswer writes into an output tensor: pairs of a 32-bit
 * class and a float, 15 of them in 120 bytes. Tensors are filled with 0xEE beforehand, so a byte
 * the encoder left alone can be told from one it set to zero.
 */
#include <gtest/gtest.h>

#include "fixtures/facestory/hex_fixture.h"
#include "model_services/action_detection_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using model_services::ActionCandidate;
using model_services::ActionDetectionAnswer;
using model_services::EncodeActionDetectionAnswer;
using model_services::kActionDetectionAnswerBytes;

// Copies the whole tensor, including bytes past the layout, so that a comparison also notices
// stray writes.
std::vector<uint8_t> BytesOf(const std::shared_ptr<AINeuralNetworkIonBuffer>& tensor)
{
    const auto* data = static_cast<const uint8_t*>(tensor->GetBuffer());
    return std::vector<uint8_t>(data, data + tensor->GetSize());
}

class ActionDetectionEncoderTest : public testing::OndrixTest {};

TEST_F(ActionDetectionEncoderTest, WritesTheHandMadeLayout)
{
    const auto expected = testing::LoadHexFixture(
        std::string(ONDRIX_TEST_DATA_DIR) + "/action_detection/three_actions.hex", kActionDetectionAnswerBytes);
    // Three pairs take 24 bytes. The other 96 must turn from 0xEE to zero, which a buffer that was
    // zero from the start could not show.
    auto output = testing::MakeTensor(kActionDetectionAnswerBytes, 1, 120, 1, 1, 0xEE);
    const ActionDetectionAnswer answer{ActionCandidate{1, 0.8f}, ActionCandidate{3, 0.125f},
                                       ActionCandidate{7, 0.0625f}};
    ASSERT_EQ(EncodeActionDetectionAnswer(answer, {output}), 0);
    EXPECT_EQ(BytesOf(output), expected) << "unused pairs zeroed";
}

TEST_F(ActionDetectionEncoderTest, KeepsFifteenPairsAndRefusesSmallOutputs)
{
    ActionDetectionAnswer many;
    for (int32_t i = 0; i < 17; ++i) {
        many.push_back(ActionCandidate{i + 1, 1.0f});
    }
    // Room for a sixteenth pair: if the last 8 bytes keep their 0xEE, the limit of fifteen comes
    // from the layout and not from the size of the buffer.
    const uint32_t larger = kActionDetectionAnswerBytes + 8;
    auto output = testing::MakeTensor(larger, 1, 1, 1, larger, 0xEE);
    ASSERT_EQ(EncodeActionDetectionAnswer(many, {output}), 0);
    const auto bytes = BytesOf(output);
    // The fifteenth pair starts at 14 * 8 = 112, and its class 15 is stored low byte first.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 112, bytes.begin() + 116)), (std::vector<uint8_t>{15, 0, 0, 0}))
        << "class of the fifteenth pair";
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 120, bytes.end())), std::vector<uint8_t>(8, 0xEE))
        << "nothing past the layout";

    // One byte short is refused as a whole; the encoder does not write the pairs that would still
    // fit.
    auto small = testing::MakeTensor(kActionDetectionAnswerBytes - 1, 1, 1, 1, kActionDetectionAnswerBytes - 1, 0xEE);
    EXPECT_EQ(EncodeActionDetectionAnswer(many, {small}), 1);
    EXPECT_EQ(BytesOf(small), std::vector<uint8_t>(kActionDetectionAnswerBytes - 1, 0xEE)) << "nothing written";
    EXPECT_EQ(EncodeActionDetectionAnswer(many, {}), 1);
}

}  // namespace
}  // namespace norvi
