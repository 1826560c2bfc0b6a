// Finds the frame an action request belongs to. The request carries no frame keys and no
// image, only the pose sequence the library built from its pose history: the main person
// of each of the last twelve analysed frames. The matcher compares that sequence with the
// sequences the bundle's poses give for every frame whose pose was answered and takes the
// closest, so the match depends on the request's content alone.
#ifndef ONDRIX_TOOLS_POSE_SEQUENCE_MATCHER_H
#define ONDRIX_TOOLS_POSE_SEQUENCE_MATCHER_H

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

class PoseSequenceMatcher {
public:
    static constexpr int kSequenceLength = 12;
    static constexpr size_t kPoseBytes = 120;  // 15 points of two floats per pose

    // The main person of each frame, as the library picks it (longest trunk).
    void AddFrame(uint32_t frameNumber, const std::vector<PersonAnswer>& persons);
    // A pose answer was given for the frame: its person joins the library's history.
    void PoseAnswered(uint32_t frameNumber);

    // False when the input is not a pose sequence or no answered frame resembles it.
    bool Match(const std::vector<uint8_t>& poseData, uint32_t& frameNumber) const;

    static float TrunkLength(const PersonAnswer& person);
    static const PersonAnswer* MainPerson(const std::vector<PersonAnswer>& persons);

private:
    static float Distance(const PersonAnswer& a, const PersonAnswer& b, int& counted);

    std::map<uint32_t, PersonAnswer> mainPersons_;
    mutable std::mutex mutex_;
    std::vector<uint32_t> answered_;  // ascending
};

}  // namespace ondrix_cli

#endif
