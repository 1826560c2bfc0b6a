// The entries of one capture as its rating reads them. The history stores hand a reader
// that names the capture only that capture's entries, so nothing here has to tell the
// captures apart; but the model services answer in any order, and a late answer is filed
// after the answers of later frames. The rating walks the sampled frames in order, so the
// entries are put into frame order first: a late answer then costs nothing.
#ifndef ONDRIX_STATINFO_ODX_CAPTURE_WINDOW_H
#define ONDRIX_STATINFO_ODX_CAPTURE_WINDOW_H

#include <algorithm>
#include <vector>

namespace norvi {

// The entries in frame order; entries of one frame keep their filing order.
template <typename Info>
std::vector<Info> EntriesInFrameOrder(std::vector<Info> stored)
{
    std::stable_sort(stored.begin(), stored.end(),
                     [](const Info& a, const Info& b) { return a.frameNumber < b.frameNumber; });
    return stored;
}

}  // namespace norvi

#endif
