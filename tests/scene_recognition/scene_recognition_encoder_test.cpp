/*
 * Pins down the byte layout that the scene answer encoder writes, which the conversion tests rely
 * on when they build their input. Buffers start out filled with 0xEE, so a test can tell bytes the
 * encoder wrote, zeros included, from those it left alone. The tests cover a full answer against a
 * hand-made fixture, the limits of the layout, and the inputs that must be refused without a
 * single write.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/facestory/hex_fixture.h"
#include "model_services/scene_recognition_service.h"
#include "scene_recognition_test_support.h"

namespace norvi {
namespace {

using model_services::EncodeSceneRecognitionAnswer;
using model_services::kSceneBufferBytes;
using model_services::SceneRecognitionAnswer;
using testing::BytesOf;

// The records that tests/fixtures/scene_recognition/four_scenes.hex spells out.
SceneRecognitionAnswer FourScenes()
{
    return {{"BEACH", 0.9f}, {"", 0.0f}, {"SKY", 0.4f}, {"XSKY", 650.7f}, {"TEXT", 20.2f}};
}

// The sizes can be set one by one, so a case can make either buffer too short or larger than
// needed.
AITensorVec Outputs(uint32_t first = kSceneBufferBytes, uint32_t second = kSceneBufferBytes)
{
    return {testing::MakeTensor(first, 1, 1, 1, first, 0xEE), testing::MakeTensor(second, 1, 1, 1, second, 0xEE)};
}

class SceneRecognitionEncoderTest : public testing::OndrixTest {};

TEST_F(SceneRecognitionEncoderTest, WritesTheHandMadeLayout)
{
    const auto expected = testing::LoadHexFixture(testing::SceneFixturePath("four_scenes.hex"), kSceneBufferBytes);
    const auto outputs = Outputs();
    ASSERT_EQ(EncodeSceneRecognitionAnswer(FourScenes(), outputs), 0);
    EXPECT_EQ(BytesOf(outputs[0]), expected) << "five records byte for byte, the rest zeroed";
    EXPECT_EQ(BytesOf(outputs[1]), std::vector<uint8_t>(kSceneBufferBytes, 0)) << "the second buffer is zero";
}

TEST_F(SceneRecognitionEncoderTest, FillsFiveRecordsAndNothingPastThem)
{
    SceneRecognitionAnswer scenes(6, {"FOOD", 1.0f});
    scenes[4] = {std::string(31, 'L'), 2.0f};  // the longest label that fits with its zero byte
    // The four extra bytes behind the 180 used ones must keep their 0xEE, both after the fifth
    // record and after the zeroed part of the second buffer.
    const uint32_t larger = kSceneBufferBytes + 4;
    const auto outputs = Outputs(larger, larger);
    ASSERT_EQ(EncodeSceneRecognitionAnswer(scenes, outputs), 0);
    const auto first = BytesOf(outputs[0]);
    std::vector<uint8_t> lastRecord(36, 0);  // 31 letters, the zero byte, then 2.0
    std::fill(lastRecord.begin(), lastRecord.begin() + 31, 'L');
    // 2.0f is 00 00 00 40 in little-endian order, so of the confidence bytes 32 to 35 only the
    // last is not zero.
    lastRecord[35] = 0x40;
    EXPECT_EQ((std::vector<uint8_t>(first.begin() + 144, first.begin() + 180)), lastRecord);
    EXPECT_EQ((std::vector<uint8_t>(first.begin() + 180, first.end())), std::vector<uint8_t>(4, 0xEE))
        << "the sixth scene has no record";
    const auto second = BytesOf(outputs[1]);
    EXPECT_EQ((std::vector<uint8_t>(second.begin(), second.begin() + 180)), std::vector<uint8_t>(180, 0));
    EXPECT_EQ((std::vector<uint8_t>(second.begin() + 180, second.end())), std::vector<uint8_t>(4, 0xEE));
}

// In the first case the FOOD record would fit and only the second label is too long, so the
// encoder has to check the whole answer before it writes the first record.
TEST_F(SceneRecognitionEncoderTest, RefusesWhatTheLayoutCannotHold)
{
    struct Case {
        const char* what;
        SceneRecognitionAnswer answer;
        AITensorVec outputs;
    } cases[] = {
        {"label without room for its zero byte", {{"FOOD", 1.0f}, {std::string(32, 'L'), 1.0f}}, Outputs()},
        {"short first buffer", FourScenes(), Outputs(kSceneBufferBytes - 1, kSceneBufferBytes)},
        {"short second buffer", FourScenes(), Outputs(kSceneBufferBytes, kSceneBufferBytes - 1)},
        {"one buffer", FourScenes(), {Outputs()[0]}},
        {"empty slot", FourScenes(), {Outputs()[0], nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeSceneRecognitionAnswer(c.answer, c.outputs), 1);
        for (const auto& output : c.outputs) {
            const auto bytes = BytesOf(output);
            // The expected length is taken from the buffer itself, since the cases mix buffers of
            // 179 and 180 bytes.
            EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0xEE)) << "nothing written";
        }
    }
}

}  // namespace
}  // namespace norvi
