/*
 * Checks how the listener turns the two output buffers of a scene answer into a list of label,
 * category and whole-number confidence. Tests build the buffers either with Encoded, which goes
 * through the service's encoder, or byte by byte with PutRecord and Buffers, and hand them to
 * Convert. The raw route reaches what a well-formed answer does not contain, such as a label
 * without a zero byte or random bits. Where cases run in a loop and log lines are counted, the log
 * is cleared first so that a count belongs to one case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "algos/scene_recognition/odx_scene_recognition_listener.h"
#include "fixtures/facestory/hex_fixture.h"
#include "scene_recognition_test_support.h"

namespace norvi {
namespace {

using model_services::EncodeSceneRecognitionAnswer;
using model_services::SceneRecognitionAnswer;

// Five records of 36 bytes: 5 * 36 = 180. Both output buffers have this size.
constexpr uint32_t kBufferBytes = 180;
// 32 label bytes followed by a four-byte float, so record 4 starts at byte 144 and its confidence
// at byte 176.
constexpr uint32_t kRecordBytes = 36;
constexpr const char* kTag = "OdxSceneRecognitionAlgo";

// The label table as the scene service documents it.
constexpr const char* kServiceLabels =
    "OTHER 0, BEACH 1, BLUESKY 2, SUNSET 3, FOOD 4, FLOWER 5, GREENPLANT 6, SNOW 7, NIGHT 8, TEXT 9, STAGE 10, "
    "CAT 11, DOG 12, FIREWORKS 13, OVERCAST 14, FALLEN 15, PANDA 16, CAR 17, OLDBUILDINGS 18, BICYCLE 19, "
    "WATERFALL 20, NIGHTWITHSKY 21, NIGHTNOSKY 22, PLAYGROUND 23, CORRIDOR 24, CABIN 25, WASHROOM 26, KITCHEN 27, "
    "BEDROOM 28, DININGROOM 29, LIVINGROOM 30, SKYSCRAPER 31, BRIDGE 32, WATERSIDE 33, MOUNTAIN 34, OVERLOOK 35, "
    "WORKSITE 36, ISLAMBUILDINGS 37, EUROPEANBUILDINGS 38, FOOTBALLCOURT 39, BASEBALLCOURT 40, TENNISCOURT 41, "
    "INCAR 42, BADMINTONCOURT 43, PINGPONGCOURT 44, SWIMMINGPOOL 45, ALPACA 46, LIBRARY 47, SUPERMARKET 48, "
    "RESTAURANT 49, TIGER 50, PENGUIN 51, ELEPHANT 52, DINOSAUR 53, WATERSURFACE 54, INDOORBASKETBALLCOURT 55, "
    "BOWLINGALLEY 56, CLASSROOM 57, RABBIT 58, RHINOCEROS 59, CAMEL 60, TORTOISE 61, LEOPARD 62, GIRAFFE 63, "
    "PEACOCK 64, KANGAROO 65, LION 66, MOTORCYCLE 67, AIRCRAFT 68, TRAIN 69, SHIP 70, GLASSES 71, WATCH 72, "
    "HIGHHEELS 73, WASHINGMACHINE 74, AIRCONDITIONER 75, CAMERA 76, MAP 77, KEYBOARD 78, REDENVELOPE 79, "
    "FUCHARACTER 80, XICHARACTER 81, DRAGONDANCE 82, LIONDANCE 83, GO 84, TEDDYBEAR 85, TRANSFORMER 86, "
    "THESMURFS 87, LITTLEPONY 88, BUTTERFLY 89, LADYBUG 90, DRAGONFLY 91, BILLIARDROOM 92, MEETINGROOM 93, "
    "OFFICE 94, BAR 95, MALLCOURTYARD 96, DEER 97, CATHEDRALHALL 98, BEE 99, HELICOPTER 100, MAHJONG 101, "
    "CHESS 102, MCDONALDS 103, ORNAMENTALFISH 104, WIDEBUILDINGS 105, ROOM 106, SCREEN 107, GROUPPHOTO 108, "
    "SKY 109, XSKY 109";

// Splits the table at the commas. Reading with >> skips the blank after each comma and parts the
// label from its number, so labels must not contain blanks. The order of the table is kept, and
// SKY and XSKY stay two entries with the number 109.
std::vector<std::pair<std::string, int32_t>> ServiceLabels()
{
    std::vector<std::pair<std::string, int32_t>> labels;
    std::istringstream text(kServiceLabels);
    std::string entry;
    while (std::getline(text, entry, ',')) {
        std::istringstream fields(entry);
        std::string label;
        int32_t number = -1;
        fields >> label >> number;
        labels.emplace_back(label, number);
    }
    return labels;
}

// The listener gets a null pointer because only its conversion is called here, not its handling of
// a finished request.
std::vector<SceneLabel> Convert(const AITensorVec& outputs)
{
    SceneRecognitionListener listener(nullptr);
    std::vector<SceneLabel> scenes;
    listener.convertResultToVec(outputs, scenes);
    return scenes;
}

// Puts raw bytes of any length into the first buffer and pairs them with an all-zero second buffer
// of the proper size, so a test can vary the first one alone.
AITensorVec Buffers(const std::vector<uint8_t>& first)
{
    return {testing::TensorOf(first), testing::TensorOf(std::vector<uint8_t>(kBufferBytes, 0))};
}

// Holds at most five scenes, and labels of at most 31 characters, because the encoder writes the
// records. Use PutRecord for anything beyond that.
AITensorVec Encoded(const SceneRecognitionAnswer& answer)
{
    AITensorVec outputs{testing::MakeTensor(kBufferBytes), testing::MakeTensor(kBufferBytes)};
    EXPECT_EQ(EncodeSceneRecognitionAnswer(answer, outputs), 0);
    return outputs;
}

// Writes no zero byte after the label, so a shorter label ends properly only if the record was
// zeroed before. A label of 32 characters fills its field completely. The record number must be 0
// to 4 for a buffer of 180 bytes.
void PutRecord(std::vector<uint8_t>& bytes, uint32_t record, const std::string& label, float confidence)
{
    std::memcpy(bytes.data() + kRecordBytes * record, label.data(), std::min<size_t>(label.size(), 32));
    std::memcpy(bytes.data() + kRecordBytes * record + 32, &confidence, sizeof(confidence));
}

class SceneRecognitionConvertTest : public testing::OndrixTest {};

TEST_F(SceneRecognitionConvertTest, HandMadeAnswerGivesLabelsCategoriesAndTruncatedConfidences)
{
    const auto answer = testing::LoadHexFixture(testing::SceneFixturePath("four_scenes.hex"), kBufferBytes);
    const auto scenes = Convert(Buffers(answer));
    const std::vector<SceneLabel> expected = {
        SceneLabel{"BEACH", 1, 0}, SceneLabel{"SKY", 109, 0}, SceneLabel{"XSKY", 109, 650}, SceneLabel{"TEXT", 9, 20}};
    EXPECT_EQ(scenes, expected) << "the empty record is skipped, 0.9 and 0.4 become 0, 650.7 becomes 650";
    // The lines are matched only up to the decimal point, so the test does not depend on how many
    // decimals the log prints.
    for (const char* line : {"scene: BEACH confidence: 0.", "scene: SKY confidence: 0.",
                             "scene: XSKY confidence: 650.", "scene: TEXT confidence: 20."}) {
        EXPECT_TRUE(log_->Contains(1, kTag, line)) << line;
    }
}

TEST_F(SceneRecognitionConvertTest, EveryLabelOfTheServiceHasItsCategory)
{
    const auto labels = ServiceLabels();
    ASSERT_EQ(labels.size(), 111u);
    // With equal sizes and each service label found below, the listener's map can hold no label
    // that the service does not have.
    EXPECT_EQ(SceneRecognitionListener::SceneRecognitionMap().size(), 111u);
    std::set<int32_t> numbers;
    // An answer has room for five records, so the labels go through in groups of five. 111 labels
    // make 22 full groups and a last one with a single label, which is why the inner loop is
    // bounded by the size.
    for (size_t first = 0; first < labels.size(); first += 5) {
        SceneRecognitionAnswer answer;
        std::vector<SceneLabel> expected;
        for (size_t i = first; i < std::min(first + 5, labels.size()); ++i) {
            // The confidence differs from label to label and ends in .5 to show that it is
            // truncated. For 109 it is 1090.5 and must give 1090, where rounding up would give
            // 1091.
            const float confidence = static_cast<float>(labels[i].second) * 10.0f + 0.5f;
            answer.push_back({labels[i].first, confidence});
            expected.emplace_back(labels[i].first, labels[i].second, labels[i].second * 10);
            numbers.insert(labels[i].second);
        }
        EXPECT_EQ(Convert(Encoded(answer)), expected) << "labels from " << labels[first].first;
    }
    EXPECT_EQ(numbers.size(), 110u) << "0 to 109, 109 twice";
    EXPECT_EQ(*numbers.rbegin(), 109);
}

// An empty label is passed over, but an unknown one stops the conversion. In the second case SNOW
// is kept, the empty record is skipped, and food ends the list, so the valid FOOD after it is not
// reported. A trailing blank is enough to make SKY unknown.
TEST_F(SceneRecognitionConvertTest, UnknownLabelEndsTheListKeepingTheLabelsBeforeIt)
{
    struct Case {
        const char* what;
        SceneRecognitionAnswer answer;
        std::vector<SceneLabel> expected;
    } cases[] = {
        {"unknown label", {{"FOOD", 70.9f}, {"PIZZA", 80.0f}, {"BEACH", 90.0f}}, {SceneLabel{"FOOD", 4, 70}}},
        {"labels are compared case by case", {{"SNOW", 3.0f}, {"", 0.0f}, {"food", 5.0f}, {"FOOD", 6.0f}},
         {SceneLabel{"SNOW", 7, 3}}},
        {"unknown first", {{"SKY ", 1.0f}, {"SKY", 2.0f}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_->Clear();
        EXPECT_EQ(Convert(Encoded(c.answer)), c.expected);
        // Exactly one message, since nothing after the first unknown label is looked at.
        EXPECT_EQ(log_->Count(3, kTag, "Cannot find SdCategory."), 1u);
    }
}

TEST_F(SceneRecognitionConvertTest, LabelFillingItsFieldIsReadNoFurther)
{
    // The last record's label has no zero byte, nor has its confidence (1.1 is cd cc 8c 3f):
    // the label must not run into the confidence or past the buffer.
    std::vector<uint8_t> bytes(kBufferBytes, 0);
    PutRecord(bytes, 0, "DOG", 12.0f);
    // The label fills bytes 144 to 175 and the confidence bytes 176 to 179, the very end of the
    // buffer.
    PutRecord(bytes, 4, std::string(32, 'D'), 1.1f);
    EXPECT_EQ(Convert(Buffers(bytes)), (std::vector<SceneLabel>{SceneLabel{"DOG", 12, 12}}));
    EXPECT_TRUE(log_->Contains(3, kTag, "Cannot find SdCategory."));
}

// Converting a float to int32_t is undefined in C++ when the truncated value does not fit, so the
// limits have to be applied before the cast. NaN gives 0, 1e20 and minus infinity give the nearest
// limit, and -3.7 is truncated towards zero to -3.
TEST_F(SceneRecognitionConvertTest, ConfidencesNoInt32HoldsAreHeldAtItsLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> bytes(kBufferBytes, 0);
    PutRecord(bytes, 0, "SNOW", nan);
    PutRecord(bytes, 1, "NIGHT", 1e20f);
    PutRecord(bytes, 2, "STAGE", -inf);
    PutRecord(bytes, 3, "CAT", -3.7f);
    PutRecord(bytes, 4, "DOG", 2147483520.0f);  // the largest float below 2^31
    const std::vector<SceneLabel> expected = {SceneLabel{"SNOW", 7, 0}, SceneLabel{"NIGHT", 8, INT32_MAX},
                                              SceneLabel{"STAGE", 10, INT32_MIN}, SceneLabel{"CAT", 11, -3},
                                              SceneLabel{"DOG", 12, 2147483520}};
    EXPECT_EQ(Convert(Buffers(bytes)), expected);
    EXPECT_TRUE(log_->Contains(2, kTag, "Confidence of scene SNOW is out of range, held at 0."));
    EXPECT_TRUE(log_->Contains(2, kTag, "Confidence of scene NIGHT is out of range, held at 2147483647."));
    EXPECT_TRUE(log_->Contains(2, kTag, "Confidence of scene STAGE is out of range, held at -2147483648."));
    // 2147483520 is 2^31 - 128 and fits, so it is converted exactly and no warning may appear.
    EXPECT_FALSE(log_->Contains(2, kTag, "Confidence of scene DOG is out of range, held at 2147483520."));
}

// The first buffer holds a valid FOOD record in the cases where its size is right, so an empty
// result shows that the outputs were refused and not merely that they were blank.
TEST_F(SceneRecognitionConvertTest, MalformedOutputsGiveTheirMessageAndNoScenes)
{
    std::vector<uint8_t> food(kBufferBytes, 0);
    PutRecord(food, 0, "FOOD", 5.0f);
    auto good = testing::TensorOf(food);
    auto zero = testing::TensorOf(std::vector<uint8_t>(kBufferBytes, 0));
    // One byte too many, 181, is refused just like 179: the size must match exactly.
    std::vector<uint8_t> longer = food;
    longer.push_back(0);
    struct Case {
        const char* what;
        AITensorVec outputs;
        const char* message;
    } cases[] = {
        {"no output", {}, "Output size error."},
        {"one output", {good}, "Output size error."},
        {"three outputs", {good, zero, zero}, "Output size error."},
        {"short first buffer", {testing::TensorOf(std::vector<uint8_t>(food.begin(), food.end() - 1)), zero},
         "Process output buffer error."},
        {"long first buffer", {testing::TensorOf(longer), zero}, "Process output buffer error."},
        {"short second buffer", {good, testing::TensorOf(std::vector<uint8_t>(179, 0))},
         "Process output buffer error."},
        {"empty slot", {good, nullptr}, "Process output buffer error."},
        {"no buffer", {std::make_shared<AINeuralNetworkIonBuffer>(), zero}, "Process output buffer error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_->Clear();
        EXPECT_TRUE(Convert(c.outputs).empty());
        EXPECT_EQ(log_->Count(3, kTag, c.message), 1u);
    }
}

TEST_F(SceneRecognitionConvertTest, RandomRecordsGiveOnlyKnownLabelsWithTheirCategories)
{
    const auto labels = ServiceLabels();
    const auto& table = SceneRecognitionListener::SceneRecognitionMap();
    // The fixed seed makes the engine give the same sequence in every run, so a failure can be
    // repeated.
    std::mt19937 random(20240612u);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<size_t> pick(0, labels.size() - 1);
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> bytes(kBufferBytes);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(byte(random));
        }
        // Most records get a real label (and random confidence bits), so that conversion
        // goes past the first record.
        for (uint32_t record = 0; record < 5; ++record) {
            uint8_t* at = bytes.data() + kRecordBytes * record;
            switch (kind(random)) {
                case 0:
                    break;  // random label bytes
                case 1:
                    // Only the first byte is cleared. The other label bytes stay random, so the
                    // record has to count as empty by its first byte alone.
                    at[0] = 0;  // empty record
                    break;
                default: {
                    const std::string& label = labels[pick(random)].first;
                    // Clears the whole label field so that the label is followed by zeros and not
                    // by random bytes, which would make it unknown. The four confidence bytes
                    // behind it stay random.
                    std::memset(at, 0, 32);
                    std::memcpy(at, label.data(), label.size());
                }
            }
        }
        const auto scenes = Convert(Buffers(bytes));
        // The exact number is left open, because a random label can end the conversion at any
        // record.
        ASSERT_LE(scenes.size(), 5u);
        for (const auto& scene : scenes) {
            auto entry = table.find(std::get<0>(scene));
            ASSERT_NE(entry, table.end());
            ASSERT_EQ(entry->second, std::get<1>(scene));
        }
    }
}

}  // namespace
}  // namespace norvi
