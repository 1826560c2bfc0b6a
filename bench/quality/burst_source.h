// Where a generated burst's pictures come from: a photo (every frame a window of it) or a
// video (consecutive frames), with the box of its subject in source pixels, by hand.
#ifndef ONDRIX_BENCH_QUALITY_BURST_SOURCE_H
#define ONDRIX_BENCH_QUALITY_BURST_SOURCE_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace ondrix_quality {

struct BurstSource {
    std::string name;  // short name, used in burst names
    std::string file;  // path below the footage cache: <package>/<file name>
    bool video = false;
    cv::Rect subject;  // what must stay in the picture, in source pixels
    cv::Rect face;     // where a bar over the face goes
};

// The two sets: the main one from opencv-doc, the held-out one from other packages' pictures.
const std::vector<BurstSource>& MainSources();
const std::vector<BurstSource>& HeldOutSources();

}  // namespace ondrix_quality

#endif
