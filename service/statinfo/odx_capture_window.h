// The history stores keep the entries of earlier captures until the client goes. A capture
// files its frames in (nearly) ascending order, so its own entries are the newest ones back
// to where the frame numbers jump up again: the end of the capture before it.
#ifndef ONDRIX_STATINFO_ODX_CAPTURE_WINDOW_H
#define ONDRIX_STATINFO_ODX_CAPTURE_WINDOW_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvi {

// How far an entry may come after a later frame of the same capture (answers of the
// sampled frames overtaking each other) and still count as part of it.
constexpr uint32_t kCaptureReorderTolerance = 12;

// The entries of the latest capture, oldest first: walking back from the newest, an entry
// belongs to it while its frame number is not above the lowest one seen so far by more
// than the tolerance.
template <typename Info>
std::vector<Info> EntriesOfLatestCapture(std::vector<Info> stored)
{
    if (stored.empty()) {
        return stored;
    }
    size_t first = stored.size() - 1;
    uint32_t lowest = stored[first].frameNumber;
    while (first > 0) {
        const uint32_t previous = stored[first - 1].frameNumber;
        if (previous > lowest && previous - lowest > kCaptureReorderTolerance) {
            break;
        }
        lowest = std::min(lowest, previous);
        --first;
    }
    stored.erase(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(first));
    return stored;
}

// The same, in frame order (entries of one frame keep their filing order).
template <typename Info>
std::vector<Info> EntriesOfLatestCaptureInFrameOrder(std::vector<Info> stored)
{
    std::vector<Info> capture = EntriesOfLatestCapture(std::move(stored));
    std::stable_sort(capture.begin(), capture.end(),
                     [](const Info& a, const Info& b) { return a.frameNumber < b.frameNumber; });
    return capture;
}

}  // namespace norvi

#endif
