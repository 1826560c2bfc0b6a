/*
 * Finds which frame a block of consecutive poses ends at. AddFrame stores the main person per
 * frame, PoseAnswered records the frames whose pose has been answered, and Match compares the
 * block with the history each of those frames would have. The mutex covers only the answered list,
 * so the AddFrame calls have to be finished before Match runs on another thread.
 */
#include "ondrix/replay/pose_sequence_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ondrix_cli {
namespace {

// Positions in keyPoints. The trunk runs from the neck to the midpoint between the hips.
constexpr int kNeck = 13;
constexpr int kRightHip = 6;
constexpr int kLeftHip = 9;

// Each point is two floats, 8 bytes, so point 3 starts 24 bytes into its pose. memcpy is used
// because the byte buffer need not be aligned for floats. The caller must have checked the size.
PersonAnswer ReadPose(const std::vector<uint8_t>& data, size_t index)
{
    PersonAnswer person;
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        float xy[2];
        std::memcpy(xy, data.data() + index * PoseSequenceMatcher::kPoseBytes + 8 * static_cast<size_t>(k), sizeof(xy));
        person.keyPoints[static_cast<size_t>(k)] = Point2{xy[0], xy[1]};
    }
    return person;
}

}  // namespace

float PoseSequenceMatcher::TrunkLength(const PersonAnswer& person)
{
    const Point2& neck = person.keyPoints[kNeck];
    const Point2& right = person.keyPoints[kRightHip];
    const Point2& left = person.keyPoints[kLeftHip];
    // A zero coordinate marks a missing point, and without all three points there is no length to
    // measure.
    if (neck.x == 0.0f || neck.y == 0.0f || right.x == 0.0f || right.y == 0.0f || left.x == 0.0f || left.y == 0.0f) {
        return 0.0f;
    }
    // A neck at (100, 40) with hips at (90, 120) and (110, 120) gives a midpoint of (100, 120) and
    // a length of 80.
    const float dx = neck.x - (right.x + left.x) * 0.5f;
    const float dy = neck.y - (right.y + left.y) * 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

const PersonAnswer* PoseSequenceMatcher::MainPerson(const std::vector<PersonAnswer>& persons)
{
    const PersonAnswer* best = nullptr;
    // Starts below zero so that a person with length 0 can still be chosen; null comes back only
    // for an empty list. On equal lengths the first person stays.
    float bestLength = -1000.0f;
    for (const auto& person : persons) {
        const float length = TrunkLength(person);
        if (length > bestLength) {
            bestLength = length;
            best = &person;
        }
    }
    return best;
}

void PoseSequenceMatcher::AddFrame(uint32_t frameNumber, const std::vector<PersonAnswer>& persons)
{
    const PersonAnswer* main = MainPerson(persons);
    // A frame without persons gets a default entry, so that Match still finds it in the map.
    mainPersons_[frameNumber] = main == nullptr ? PersonAnswer{} : *main;
}

void PoseSequenceMatcher::PoseAnswered(uint32_t frameNumber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Keeps the list sorted and free of duplicates whatever the order of arrival: 3, 1, 3 is
    // stored as 1, 3. Match relies on this when it takes neighbouring entries as history.
    auto it = std::lower_bound(answered_.begin(), answered_.end(), frameNumber);
    if (it == answered_.end() || *it != frameNumber) {
        answered_.insert(it, frameNumber);
    }
}

// Adds to counted without resetting it, so that one counter can run over a whole sequence. Points
// missing on either side add nothing to the sum or the count.
float PoseSequenceMatcher::Distance(const PersonAnswer& a, const PersonAnswer& b, int& counted)
{
    float sum = 0.0f;
    for (size_t k = 0; k < a.keyPoints.size(); ++k) {
        if (KeyPointFound(a.keyPoints[k]) && KeyPointFound(b.keyPoints[k])) {
            sum += std::fabs(a.keyPoints[k].x - b.keyPoints[k].x) + std::fabs(a.keyPoints[k].y - b.keyPoints[k].y);
            ++counted;
        }
    }
    return sum;
}

bool PoseSequenceMatcher::Match(const std::vector<uint8_t>& poseData, uint32_t& frameNumber) const
{
    // Bytes beyond the sequence are ignored; with too few, frameNumber is left as it was.
    if (poseData.size() < kPoseBytes * kSequenceLength) {
        return false;
    }
    std::vector<PersonAnswer> sequence;
    for (size_t i = 0; i < static_cast<size_t>(kSequenceLength); ++i) {
        sequence.push_back(ReadPose(poseData, i));
    }
    // Copied under the lock so that scoring does not hold up PoseAnswered; frames answered later
    // do not affect this call.
    std::vector<uint32_t> answered;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answered = answered_;
    }
    // Candidate answered[p]: its sequence is the answered frames up to it, the oldest one
    // repeated where fewer than twelve exist (as the library fills a short history).
    float bestScore = std::numeric_limits<float>::max();
    bool found = false;
    for (size_t p = 0; p < answered.size(); ++p) {
        float sum = 0.0f;
        int counted = 0;
        for (int i = 0; i < kSequenceLength; ++i) {
            // For p = 2 and twelve poses, the last three poses compare with entries 0, 1 and 2,
            // and the first has back = -9, which is clamped to 0.
            const long back = static_cast<long>(p) - (kSequenceLength - 1 - i);
            auto expected = mainPersons_.find(answered[static_cast<size_t>(std::max(back, 0L))]);
            if (expected != mainPersons_.end()) {
                sum += Distance(sequence[static_cast<size_t>(i)], expected->second, counted);
            }
        }
        // Nothing could be compared, and the average below would divide by zero.
        if (counted == 0) {
            continue;
        }
        // Equal scores go to the later frame: identical sequences mean identical content,
        // and the later frame has more of its history confirmed.
        const float score = sum / static_cast<float>(counted);
        // The score is an average per compared point, so candidates with different numbers of
        // usable points stay comparable: 30 over 60 points beats 20 over 20.
        if (score <= bestScore) {
            bestScore = score;
            frameNumber = answered[p];
            found = true;
        }
    }
    return found;
}

}  // namespace ondrix_cli
