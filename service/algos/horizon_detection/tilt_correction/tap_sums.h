// Weighted sums of taps for the separable filters of the edge and thumbnail steps: every output
// sums its taps in tap order from 0 in single precision, as a plain loop over the taps does, so
// that the filters give the same bits however the outputs are grouped into vectors.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_TAP_SUMS_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_TAP_SUMS_H

#include <cstddef>

namespace norvi {

// out[i] = the sum over p < length of kernel[p] * sources[p][i], for i < count.
void AccumulateTaps(float* out, const float* const* sources, const float* kernel, int length, size_t count);
void AccumulateTaps(float* out, const unsigned char* const* sources, const float* kernel, int length, size_t count);

}  // namespace norvi

#endif
