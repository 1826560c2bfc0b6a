/*
 * Tests how the analysis histories are lined up with a capture's sampled frames and how one main
 * person and one main face are picked per frame. Records go into the singleton history stores
 * under their frame number, SetCapture gives the last frame and the interval, and the sync calls
 * return one entry per sampled frame, empty where nothing matched. The selection tests need no
 * stores: they hand hand-made frames straight to GetMaxPoseInfo and GetMaxFaceInfo, which reduce
 * each frame to a single record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

// The stores are shared singletons, so the exact counts and the deliberately missing frames below
// hold only when a test starts with empty stores.
class BestMomentSyncTest : public BestMomentTest {
protected:
    // The four lists run in parallel: entry i of each belongs to the same sampled frame, whether
    // or not that analysis stored anything for it.
    struct Synced {
        std::vector<PoseEstimationInfo> poses;
        std::vector<ActionDetectionInfo> actions;
        std::vector<FaceStoryInfo> faces;
        std::vector<OdxObjectDetectionInfo> objects;
    };
    // A failed status is recorded without ending the test, so the lists are still returned and
    // callers check their sizes before indexing.
    Synced Sync()
    {
        Synced synced;
        EXPECT_EQ(algo_->BaseAlgoSync(synced.poses, synced.actions, synced.faces, synced.objects), 0);
        return synced;
    }
    // The + 1 keeps frame 0 away from coordinate 0, which the torso measurement treats as a
    // missing point. Frame 0 gives 0.001 and frame 74 gives 0.075; the same function makes the
    // stored and the expected value, so they can be compared exactly.
    static float Marker(uint32_t frame) { return 0.001f * static_cast<float>(frame + 1); }
};

// Objects are stored for every frame 0 .. 74, the other analyses for every third frame
// and once more past the grid; each record is marked with its frame.
TEST_F(BestMomentSyncTest, AllHistoriesAlignOnTheSampledFramesOfTheCapture)
{
    // The count lines looked up at the end of this test are level 0 messages.
    AI_Log_SetLevel(kTag, 0);
    for (uint32_t f = 0; f < 75; ++f) {
        ObjectDetectionStore::GetInstance().SetInfo({Box(Marker(f), 0.1f, 0.5f, 0.9f)}, f);
    }
    for (uint32_t f = 0; f <= 75; f += (f == 72 ? 2 : 3)) {  // 0, 3, ..., 72, 74
        PoseEstimationStore::GetInstance().SetInfo({Torso({Marker(f), 0.2f}, {0.4f, 0.6f}, {0.6f, 0.6f})}, f);
        FaceStoryStore::GetInstance().SetInfo({Face(Marker(f), 0.1f, 0.5f, 0.5f)}, f);
        ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{static_cast<int32_t>(f), 0.9f}, f);
    }
    algo_->SetCapture(74, 3);
    const Synced synced = Sync();

    std::vector<int32_t> grid;
    for (int32_t t = 0; t <= 72; t += 3) {
        grid.push_back(t);
    }
    EXPECT_EQ(algo_->frameNumbers_, grid);
    // These sizes are asserted, not just expected, because the loop below indexes all four lists
    // up to 24.
    ASSERT_EQ(synced.objects.size(), 25u);
    ASSERT_EQ(synced.poses.size(), 25u);
    ASSERT_EQ(synced.faces.size(), 25u);
    ASSERT_EQ(synced.actions.size(), 25u);
    for (size_t i = 0; i < 25; ++i) {
        const uint32_t frame = static_cast<uint32_t>(grid[i]);
        SCOPED_TRACE("sampled frame " + std::to_string(frame));
        EXPECT_EQ(synced.objects[i].frameNumber, frame);
        ASSERT_EQ(synced.objects[i].result.size(), 1u);
        EXPECT_EQ(synced.objects[i].result[0].left, Marker(frame));
        EXPECT_EQ(synced.poses[i].frameNumber, frame);
        ASSERT_EQ(synced.poses[i].result.size(), 1u);
        EXPECT_EQ(synced.poses[i].result[0].points[PoseEstimationResult::neck].x, Marker(frame));
        EXPECT_EQ(synced.faces[i].frameNumber, frame);
        ASSERT_EQ(synced.faces[i].result.size(), 1u);
        EXPECT_EQ(synced.faces[i].result[0].left, Marker(frame));
        EXPECT_EQ(synced.actions[i].frameNumber, frame);
        EXPECT_EQ(synced.actions[i].result.actionType, static_cast<int32_t>(frame));
    }
    // The counts are of stored records, not of aligned ones: 75 object frames, and 25 grid frames
    // plus the extra frame 74 for the others.
    for (const char* line : {"Object algo cnt 75.", "Pose algo cnt 26.", "Face algo cnt 26.", "Action algo cnt 26."}) {
        EXPECT_TRUE(log_->Contains(0, kTag, line)) << line;
    }
}

TEST_F(BestMomentSyncTest, ObjectCursorSkipsEarlierFramesAndKeepsOnlyPersons)
{
    // With an interval of 3 the cursor has to pass frames 1 and 2 to reach 3. Frame 9 is sampled
    // too but has no record, and each stored frame carries a pet box that must not come back.
    for (uint32_t f : {0u, 1u, 2u, 3u, 6u}) {
        ObjectDetectionStore::GetInstance().SetInfo(
            {Box(Marker(f), 0.1f, 0.5f, 0.9f), Box(0.6f, 0.1f, 0.8f, 0.3f, kObjectLabelPetA)}, f);
    }
    algo_->SetCapture(9, 3);
    std::vector<OdxObjectDetectionInfo> objects;
    algo_->ObjectRsltSync(objects);
    ASSERT_EQ(objects.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i].frameNumber, 3 * i);
        ASSERT_EQ(objects[i].result.size(), 1u) << i;
        EXPECT_EQ(objects[i].result[0].left, Marker(static_cast<uint32_t>(3 * i)));
    }
    // A sampled frame without a record still gets its entry and its number, so the list stays
    // aligned with the grid.
    EXPECT_EQ(objects[3].frameNumber, 9u);
    EXPECT_TRUE(objects[3].result.empty());
}

// Pose, face and action cursors only move on an exact match: a frame off the grid stops
// them for the rest of the capture.
TEST_F(BestMomentSyncTest, OffGridFrameStopsTheExactMatchCursors)
{
    // Frame 0 matches and the cursor moves on to the record of frame 1. That equals neither 3 nor
    // 6, so the records of 3 and 6 are never reached although they are stored.
    for (uint32_t f : {0u, 1u, 3u, 6u}) {
        PoseEstimationStore::GetInstance().SetInfo({Torso({0.5f, 0.2f}, {0.4f, 0.6f}, {0.6f, 0.6f})}, f);
        FaceStoryStore::GetInstance().SetInfo({Face(0.1f, 0.1f, 0.5f, 0.5f)}, f);
        ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{5, 0.9f}, f);
    }
    algo_->SetCapture(6, 3);
    const Synced synced = Sync();
    ASSERT_EQ(synced.poses.size(), 3u);
    EXPECT_EQ(synced.poses[0].result.size(), 1u);
    EXPECT_EQ(synced.faces[0].result.size(), 1u);
    EXPECT_EQ(synced.actions[0].result.actionType, 5);
    // The entries after the stop keep their grid number but hold defaults: no persons, no faces,
    // action 0 with confidence 0.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(synced.poses[i].frameNumber, 3 * i);
        EXPECT_TRUE(synced.poses[i].result.empty());
        EXPECT_EQ(synced.faces[i].frameNumber, 3 * i);
        EXPECT_TRUE(synced.faces[i].result.empty());
        EXPECT_EQ(synced.actions[i].frameNumber, 3 * i);
        EXPECT_EQ(synced.actions[i].result.actionType, 0);
        EXPECT_EQ(synced.actions[i].result.confidence, 0.0f);
    }
    // Objects skip the stray frame instead.
    ObjectDetectionStore::GetInstance().SetInfo({Box(0.1f, 0.1f, 0.3f, 0.9f)}, 0);
    // Same stray frame 1, but here entry 1, which is sampled frame 3, must still receive its
    // person.
    ObjectDetectionStore::GetInstance().SetInfo({Box(0.1f, 0.1f, 0.3f, 0.9f)}, 1);
    ObjectDetectionStore::GetInstance().SetInfo({Box(0.1f, 0.1f, 0.3f, 0.9f)}, 3);
    std::vector<OdxObjectDetectionInfo> objects;
    algo_->ObjectRsltSync(objects);
    EXPECT_EQ(objects[1].result.size(), 1u);
}

// Only the first five faces are considered, and of those only boxes of at least 0.001.
TEST_F(BestMomentSyncTest, FaceListKeepsTheLargeEnoughOfItsFirstFive)
{
    // The age serves as a tag that tells which faces survive.
    std::vector<vq::aiFSResult> faces;
    faces.push_back(Face(0.1f, 0.1f, 0.12f, 0.12f, 1.0f));  // area 0.0004
    for (int k = 2; k <= 7; ++k) {
        faces.push_back(Face(0.1f, 0.1f, 0.3f, 0.3f, static_cast<float>(k)));
    }
    FaceStoryStore::GetInstance().SetInfo(faces, 0);
    // Areas around the bound: 0.001 stays, just below goes.
    FaceStoryStore::GetInstance().SetInfo(
        {Face(0.0f, 0.0f, 0.03125f, 0.032f, 1.0f), Face(0.0f, 0.0f, 0.03125f, 0.0319f, 2.0f)}, 3);
    // A width of 0.03125 is a power of two, so 0.03125 * 0.032 gives the bound 0.001 without extra
    // rounding, while 0.0319 gives about 0.000997.
    algo_->SetCapture(3, 3);
    std::vector<FaceStoryInfo> synced;
    algo_->FaceRsltSync(synced);
    ASSERT_EQ(synced.size(), 2u);
    std::vector<float> ages;
    for (const auto& face : synced[0].result) {
        ages.push_back(face.age);
    }
    // The cut to five comes before the size check: the small face 1 uses up a place, so face 6
    // does not move up to replace it.
    EXPECT_EQ(ages, (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f}));
    ASSERT_EQ(synced[1].result.size(), 1u);
    EXPECT_EQ(synced[1].result[0].age, 1.0f);
}

TEST_F(BestMomentSyncTest, TorsoLengthIsNeckToMidHipAndZeroWhenAPointIsMissing)
{
    // The offsets are 0.375 and 0.5, so the length is sqrt(0.140625 + 0.25) = 0.625. All these
    // values are exact in binary, which allows the comparison without a tolerance.
    const PosePoint neck{0.125f, 0.25f};
    const PosePoint hip{0.5f, 0.75f};
    struct Case {
        const char* name;
        PoseEstimationResult pose;
        float length;
    };
    const std::vector<Case> cases = {
        {"3-4-5 triangle", Torso(neck, hip, hip), 0.625f},
        {"hips apart, same midpoint", Torso(neck, {0.25f, 0.5f}, {0.75f, 1.0f}), 0.625f},
        {"neck x 0", Torso({0.0f, 0.25f}, hip, hip), 0.0f},
        {"neck y 0", Torso({0.125f, 0.0f}, hip, hip), 0.0f},
        {"right hip x 0", Torso(neck, {0.0f, 0.75f}, hip), 0.0f},
        {"right hip y 0", Torso(neck, {0.5f, 0.0f}, hip), 0.0f},
        {"left hip x 0", Torso(neck, hip, {0.0f, 0.75f}), 0.0f},
        {"left hip at (0, 0)", Torso(neck, hip, {0.0f, 0.0f}), 0.0f},
        {"not-a-number neck", Torso({kNaN, 0.25f}, hip, hip), 0.0f},
        {"infinite hip", Torso(neck, {kInf, 0.75f}, hip), 0.0f},
        {"huge coordinates", Torso({1e30f, 1e30f}, hip, hip), 0.0f},
    };
    // The 1e30 neck is finite, but its square is beyond the float range; it must measure 0 like
    // the not-a-number and infinite points.
    for (const Case& c : cases) {
        EXPECT_EQ(OdxBestMomentAlgo::GetPoseHeight(c.pose), c.length) << c.name;
    }
}

TEST_F(BestMomentSyncTest, MainPersonHasTheLongestTorsoAndTiesKeepTheFirst)
{
    // The torso lengths are about 0.2 here and 0.5 for the long one.
    const PoseEstimationResult shortTorso = Torso({0.5f, 0.4f}, {0.45f, 0.6f}, {0.55f, 0.6f});
    const PoseEstimationResult longTorso = Torso({0.3f, 0.1f}, {0.25f, 0.6f}, {0.35f, 0.6f});
    PoseEstimationResult longTwin = longTorso;
    longTwin.points[PoseEstimationResult::head] = {0.3f, 0.05f};  // same torso, told apart by the head
    // If (0, 0) were taken as a real hip, the midpoint would be (0.125, 0.3) and the length about
    // 0.27, enough to beat the short torso. Only the missing-point rule makes this person lose.
    PoseEstimationResult noHip = longTorso;
    noHip.points[PoseEstimationResult::leftHip] = {0.0f, 0.0f};
    // Placed first in its case on purpose: a not-a-number length kept as the maximum could never
    // be exceeded, since every greater-than comparison with it is false.
    PoseEstimationResult garbage = longTorso;
    garbage.points[PoseEstimationResult::neck] = {kNaN, kNaN};
    // The pose with a head is listed first, so returning it can be told apart from the all-zero
    // pose that stands for an empty frame.
    PoseEstimationResult allZeroA{};
    PoseEstimationResult allZeroB = allZeroA;
    allZeroB.points[PoseEstimationResult::head] = {0.5f, 0.5f};

    struct Case {
        const char* name;
        std::vector<PoseEstimationResult> persons;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"longer torso wins", {shortTorso, longTorso}, 1},
        {"equal torsos keep the first", {longTorso, longTwin}, 0},
        {"a missing hip measures 0", {noHip, shortTorso}, 1},
        {"garbage key points measure 0", {garbage, shortTorso}, 1},
        {"all lengths 0 keep the first", {allZeroB, allZeroA}, 0},
    };
    // Each case becomes one frame, and results are matched by position, so all frames can share
    // the number 0.
    std::vector<PoseEstimationInfo> frames;
    for (const Case& c : cases) {
        frames.push_back(PoseEstimationInfo{0, c.persons});
    }
    frames.push_back(PoseEstimationInfo{0, {}});
    const std::vector<PoseEstimationResult> main = algo_->GetMaxPoseInfo(frames);
    ASSERT_EQ(main.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& want = cases[i].persons[cases[i].expected];
        // Comparing the whole struct is what separates twins that differ only in the head point.
        EXPECT_EQ(std::memcmp(&main[i], &want, sizeof(want)), 0) << cases[i].name;
    }
    const PoseEstimationResult zero{};
    EXPECT_EQ(std::memcmp(&main.back(), &zero, sizeof(zero)), 0) << "no person: all-zero pose";
}

TEST_F(BestMomentSyncTest, MainFaceIsTheOnlyChildOrElseTheLargestBox)
{
    const vq::aiFSResult largeAdult = Face(0.1f, 0.1f, 0.5f, 0.5f, 30.0f);
    const vq::aiFSResult smallChild = Face(0.6f, 0.6f, 0.7f, 0.7f, 8.0f);
    const vq::aiFSResult largeChild = Face(0.1f, 0.1f, 0.5f, 0.5f, 9.0f);
    const vq::aiFSResult smallAdult = Face(0.6f, 0.6f, 0.7f, 0.7f, 40.0f);
    const vq::aiFSResult sameSizeAdult = Face(0.5f, 0.5f, 0.9f, 0.9f, 50.0f);
    struct Case {
        const char* name;
        std::vector<vq::aiFSResult> faces;
        size_t expected;
    };
    // A child is preferred only when it is the only one in the frame. With two children the size
    // decides among all faces, adults included: areas 0.01, 0.16 and 0.04 pick the adult at index
    // 1.
    const std::vector<Case> cases = {
        {"a single child beats a larger adult", {largeAdult, smallChild}, 1},
        {"two children: the larger box", {smallChild, largeChild}, 1},
        {"two adults: the larger box", {smallAdult, largeAdult}, 1},
        {"equal boxes keep the first", {largeAdult, sameSizeAdult}, 0},
        {"a single child among adults", {smallAdult, largeAdult, smallChild}, 2},
        {"two children and an adult: the larger box", {smallChild, largeAdult, Face(0.6f, 0.1f, 0.8f, 0.3f, 3.0f)}, 1},
        {"twelve is an adult's age", {largeAdult, Face(0.6f, 0.6f, 0.7f, 0.7f, 12.0f)}, 0},
        {"eleven a child's", {largeAdult, Face(0.6f, 0.6f, 0.7f, 0.7f, 11.0f)}, 1},
    };
    std::vector<FaceStoryInfo> frames;
    for (const Case& c : cases) {
        frames.push_back(FaceStoryInfo{0, c.faces});
    }
    frames.push_back(FaceStoryInfo{0, {}});
    const std::vector<vq::aiFSResult> main = algo_->GetMaxFaceInfo(frames);
    ASSERT_EQ(main.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(SameBytes(main[i], cases[i].faces[cases[i].expected])) << cases[i].name;
    }
    // memset clears padding bytes too, not only the members.
    vq::aiFSResult zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_TRUE(SameBytes(main.back(), zero)) << "no face: all-zero face";
}

}  // namespace
}  // namespace testing
}  // namespace norvi
