/*
 * Keeps the map and the order queue in step: a frame number is in both, once each, or in neither.
 */
#include "algos/pose_estimation/odx_pose_crop_history.h"

#include <algorithm>

namespace norvi {

void PoseCropHistory::Record(int32_t frameNumber, const PoseCrop& crop)
{
    // Forgetting first makes a re-recorded frame the newest and keeps its replacement from
    // evicting another frame.
    Forget(frameNumber);
    if (crops_.size() >= kCapacity) {
        crops_.erase(order_.front());
        order_.pop_front();
    }
    crops_[frameNumber] = crop;
    order_.push_back(frameNumber);
}

void PoseCropHistory::Forget(int32_t frameNumber)
{
    if (crops_.erase(frameNumber) == 0) {
        return;
    }
    order_.erase(std::find(order_.begin(), order_.end(), frameNumber));
}

bool PoseCropHistory::Find(int32_t frameNumber, PoseCrop& crop) const
{
    auto it = crops_.find(frameNumber);
    if (it == crops_.end()) {
        return false;
    }
    crop = it->second;
    return true;
}

}  // namespace norvi
