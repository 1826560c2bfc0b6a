// The crops the pose node asked the service to work in, one per analysed frame, so that
// each answer is mapped back with the crop of its own frame even when later frames have
// been sent meanwhile. Bounded: a capture has at most kCapacity frames, and the oldest
// crop recorded goes first. Not locked: the node guards it.
#ifndef ONDRIX_POSE_ESTIMATION_ODX_POSE_CROP_HISTORY_H
#define ONDRIX_POSE_ESTIMATION_ODX_POSE_CROP_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

namespace norvi {

// A crop in pixels of the frame it was cut from, and that frame's size.
struct PoseCrop {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
};

class PoseCropHistory {
public:
    static constexpr size_t kCapacity = 75;

    // Records (or replaces) the crop of the frame; the oldest recorded crop goes when full.
    void Record(int32_t frameNumber, const PoseCrop& crop);
    // Drops the frame's crop, if any.
    void Forget(int32_t frameNumber);
    // false when the frame has no crop.
    bool Find(int32_t frameNumber, PoseCrop& crop) const;
    size_t Size() const { return crops_.size(); }

private:
    std::map<int32_t, PoseCrop> crops_;
    std::deque<int32_t> order_;  // frame numbers, oldest recorded first
};

}  // namespace norvi

#endif
