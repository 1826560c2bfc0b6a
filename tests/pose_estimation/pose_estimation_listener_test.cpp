/*
 * Checks how the pose service's raw answer bytes are turned into persons with key points, with no
 * node or service running. The tests build a byte buffer, wrap it in a tensor, run it through the
 * listener's conversion and look at the resulting points and the logged errors. The listener has
 * no node, so coordinates come out as fractions of the 196-pixel model input and not of a frame.
 * One test skips the bytes and feeds the scaling step directly, and the last one sends random
 * buffers through the whole path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "algos/pose_estimation/odx_pose_estimation_listener.h"
#include "fixtures/facestory/hex_fixture.h"
#include "pose_estimation_test_support.h"

namespace norvi {
namespace {

// A 4-byte count followed by room for ten records: 4 + 10 * 112 = 1124.
constexpr uint32_t kAnswerBytes = 1124;
constexpr uint32_t kRecordBytes = 112;
constexpr const char* kTag = "OdxPoseEstimationAlgo";

// Copies the bytes into a list of one tensor. The copy is skipped for an empty vector, whose data
// pointer may be null.
AITensorVec TensorOf(const std::vector<uint8_t>& bytes)
{
    auto tensor = testing::MakeTensor(static_cast<uint32_t>(bytes.size()), 1, 1, 1, static_cast<int>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(tensor->GetBuffer(), bytes.data(), bytes.size());
    }
    return {tensor};
}

// An answer of `size` bytes whose count is `count` and whose record i has the neck at
// (i + 1, i + 1) model pixels.
std::vector<uint8_t> CountedAnswer(int32_t count, uint32_t size = kAnswerBytes)
{
    // The size must be at least 4, because the count is copied in unconditionally. Bytes left at 0
    // read as 0.0f.
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &count, sizeof(count));
    // Only records that fit whole are written. With 278 bytes, records 0 and 1 end at 116 and 228;
    // record 2 would end at 340 and is left out.
    for (uint32_t i = 0; i < 10 && 4 + kRecordBytes * (i + 1) <= size; ++i) {
        const float value = static_cast<float>(i + 1);
        // The neck is the x, y pair with index 13 in a record of float pairs: 13 * 8 = 104 for x,
        // then 108 for y.
        std::memcpy(bytes.data() + 4 + kRecordBytes * i + 104, &value, 4);
        std::memcpy(bytes.data() + 4 + kRecordBytes * i + 108, &value, 4);
    }
    return bytes;
}

class PoseEstimationListenerTest : public testing::OndrixTest {
protected:
    std::vector<PoseEstimationResult> Convert(const AITensorVec& outputs)
    {
        std::vector<PoseEstimationResult> persons;
        listener_.ConvertResult(outputs, persons, 3);
        return persons;
    }

    PoseEstimationListener listener_{nullptr};  // no node: no crop, model-relative points
};

TEST_F(PoseEstimationListenerTest, DecodesTheHandMadeAnswer)
{
    const auto answer =
        testing::LoadHexFixture(std::string(ONDRIX_TEST_DATA_DIR) + "/pose_estimation/two_persons.hex", kAnswerBytes);
    const auto persons = Convert(TensorOf(answer));
    ASSERT_EQ(persons.size(), 2u);
    const auto& first = persons[0].points;
    EXPECT_EQ(first[PoseEstimationResult::rightShoulder].x, 0.5f);
    EXPECT_EQ(first[PoseEstimationResult::rightShoulder].y, 0.25f);
    EXPECT_EQ(first[PoseEstimationResult::rightHip].x, 0.25f);
    EXPECT_EQ(first[PoseEstimationResult::rightHip].y, 0.75f);
    EXPECT_EQ(first[PoseEstimationResult::neck].x, 0.5f);
    EXPECT_EQ(first[PoseEstimationResult::neck].y, 0.125f);
    EXPECT_EQ(first[PoseEstimationResult::head].x, 0.0f);
    const auto& second = persons[1].points;
    EXPECT_EQ(second[PoseEstimationResult::leftHip].x, 0.75f);
    EXPECT_EQ(second[PoseEstimationResult::leftHip].y, 1.0f);
    EXPECT_EQ(second[PoseEstimationResult::head].x, 1.0f);
    // Written as a division because 10 / 196 has no exact binary form. The other expected values
    // here are exact, so plain equality works for them too.
    EXPECT_EQ(second[PoseEstimationResult::head].y, 10.0f / 196.0f);
    EXPECT_EQ(second[PoseEstimationResult::neck].x, 0.0f);
}

TEST_F(PoseEstimationListenerTest, CountAndBufferChecks)
{
    // A count outside 0 to 10 is held to that range without an error. A buffer with room for only
    // 2 of its 3 claimed records still yields those 2, along with an error. The output list must
    // hold exactly one tensor that is not null.
    struct Case {
        const char* what;
        AITensorVec outputs;
        size_t persons;
        const char* error;  // nullptr: none expected
    } cases[] = {
        {"count above ten", TensorOf(CountedAnswer(12)), 10, nullptr},
        {"negative count", TensorOf(CountedAnswer(-4)), 0, nullptr},
        {"zero count", TensorOf(CountedAnswer(0)), 0, nullptr},
        {"buffer shorter than its count", TensorOf(CountedAnswer(3, 4 + kRecordBytes * 2 + 50)), 2, "Memcpy error."},
        {"no room for the count", TensorOf(std::vector<uint8_t>(3, 1)), 0, "Memcpy fail."},
        {"no output", AITensorVec{}, 0, "Output error."},
        {"two outputs", AITensorVec{TensorOf(CountedAnswer(1))[0], TensorOf(CountedAnswer(1))[0]}, 0, "Output error."},
        {"empty slot", AITensorVec{nullptr}, 0, "Output error."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log collects across cases, so an earlier error could satisfy a later check or spoil
        // the check for an empty log.
        log_->Clear();
        const auto persons = Convert(c.outputs);
        ASSERT_EQ(persons.size(), c.persons);
        for (size_t i = 0; i < persons.size(); ++i) {
            EXPECT_EQ(persons[i].points[PoseEstimationResult::neck].x, static_cast<float>(i + 1) / 196.0f);
        }
        if (c.error != nullptr) {
            EXPECT_TRUE(log_->Contains(3, kTag, c.error));
        } else {
            EXPECT_TRUE(log_->Records().empty());
        }
    }
}

TEST_F(PoseEstimationListenerTest, ModelSpaceValuesWithoutACrop)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values up to 196 are divided by 196. Larger and non-finite ones become 0, so 196.5 gives 0
    // and not a fraction just above 1. Negative values are scaled like the rest: -98 gives -0.5.
    struct Case {
        float model;
        float expected;
    } cases[] = {
        {0.0f, 0.0f},  {98.0f, 0.5f}, {196.0f, 1.0f}, {196.5f, 0.0f}, {1e30f, 0.0f},
        {-98.0f, -0.5f}, {nan, 0.0f}, {inf, 0.0f},    {-inf, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::vector<PoseEstimationResult> persons(1);
        persons[0].points[4] = {c.model, c.model};
        listener_.NormalziePose(persons, 3);
        EXPECT_EQ(persons[0].points[4].x, c.expected);
        EXPECT_EQ(persons[0].points[4].y, c.expected);
    }
}

// Whatever the service writes, the conversion stays inside the buffer (the sanitizers
// watch), keeps at most ten persons and lets no NaN or infinity through.
TEST_F(PoseEstimationListenerTest, RandomBytesNeverEscape)
{
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    // Sizes run from 0 to 1324, so buffers both shorter and longer than a full answer occur.
    std::uniform_int_distribution<uint32_t> size(0, kAnswerBytes + 200);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(size(random));
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(byte(random));
        }
        if (round % 3 == 0 && bytes.size() >= 4) {
            const int32_t count = round % 11;  // plausible counts too, so that records are read
            std::memcpy(bytes.data(), &count, 4);
        }
        const auto persons = Convert(bytes.empty() ? AITensorVec{nullptr} : TensorOf(bytes));
        ASSERT_LE(persons.size(), 10u);
        for (const auto& person : persons) {
            for (const auto& point : person.points) {
                ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
                // Only an upper bound can be checked, since negative model values are kept as
                // negative fractions.
                ASSERT_LE(point.x, 1.0f);
                ASSERT_LE(point.y, 1.0f);
            }
        }
    }
}

}  // namespace
}  // namespace norvi
