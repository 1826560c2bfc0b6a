// Reduction of a photo to a thumbnail eight times smaller in each direction with a 32-tap
// bicubic kernel: rows first, each reduced row rounded to bytes, then columns. A photo in blue,
// green, red is turned into grey one row at a time on the way, so the full-size grey image is
// never written. Every output pixel sums its taps in tap order in single precision; the loops
// run across output pixels, so vectorising them changes no result.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_THUMBNAIL_REDUCTION_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_THUMBNAIL_REDUCTION_H

#include <cstddef>

#include "common/odx_status.h"

namespace norvi {

constexpr int kThumbnailScale = 8;
constexpr int kThumbnailTaps = 32;
// Tap 0 lies this many pixels before the first pixel of the 8-pixel block it reduces.
constexpr int kThumbnailTapOffset = 12;

enum class PhotoLayout { kGrey, kBlueGreenRed };

// Grey level of each pixel: 0.299 red + 0.587 green + 0.114 blue, summed in this order in
// double precision and truncated.
void ConvertRowToGrey(const unsigned char* bgr, unsigned char* grey, size_t pixels);

// Reduces a width x height photo (width >= 8) into (width / 8) x (height / 8) bytes with the
// 32 taps of `kernel`. A photo of fewer than 8 rows leaves the thumbnail untouched. -1 when
// scratch memory cannot be had.
OdxStatus ReduceToThumbnail(const unsigned char* photo, PhotoLayout layout, int width, int height, const float* kernel,
                            unsigned char* thumbnail);

}  // namespace norvi

#endif
