#include "algos/horizon_detection/tilt_correction/tap_sums.h"

#include <cstring>

#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"

namespace norvi {
namespace {

// Eight single-precision lanes; on targets without 256-bit registers the compiler splits the
// operations, each lane is still an IEEE product or sum of its own.
typedef float Float8 __attribute__((vector_size(32)));
typedef unsigned char Byte8 __attribute__((vector_size(8)));
typedef int Int8 __attribute__((vector_size(32)));
constexpr size_t kLanes = 8;

inline __attribute__((always_inline)) void LoadLanes(const float* samples, Float8& lanes)
{
    std::memcpy(&lanes, samples, sizeof lanes);
}

inline __attribute__((always_inline)) void LoadLanes(const unsigned char* samples, Float8& lanes)
{
    // Through whole numbers: a direct conversion of bytes is done lane by lane.
    Byte8 bytes;
    std::memcpy(&bytes, samples, sizeof bytes);
    lanes = __builtin_convertvector(__builtin_convertvector(bytes, Int8), Float8);
}

template <size_t kVectors, typename Sample>
inline __attribute__((always_inline)) size_t AccumulateBlocks(float* out, const Sample* const* sources,
                                                              const float* kernel, int length, size_t i, size_t count)
{
    for (; i + kVectors * kLanes <= count; i += kVectors * kLanes) {
        Float8 sums[kVectors];
#pragma GCC unroll 8
        for (size_t v = 0; v < kVectors; ++v) {
            sums[v] = Float8{};
        }
        for (int p = 0; p < length; ++p) {
            const Sample* samples = sources[p] + i;
            const float tap = kernel[p];
            const Float8 weight = {tap, tap, tap, tap, tap, tap, tap, tap};
            for (size_t v = 0; v < kVectors; ++v) {
                Float8 lanes;
                LoadLanes(samples + v * kLanes, lanes);
                sums[v] += weight * lanes;
            }
        }
        std::memcpy(out + i, sums, sizeof sums);
    }
    return i;
}

// A block of outputs stays in registers while every tap is added, so memory sees one store per
// output; the wide blocks keep enough independent sums going that an addition never waits on
// the one before it. Narrower blocks, then single outputs, take the rest.
template <typename Sample>
inline __attribute__((always_inline)) void AccumulateTapsBody(float* out, const Sample* const* sources,
                                                              const float* kernel, int length, size_t count)
{
    constexpr size_t kWideVectors = 6;
    size_t i = AccumulateBlocks<kWideVectors>(out, sources, kernel, length, 0, count);
    i = AccumulateBlocks<1>(out, sources, kernel, length, i, count);
    for (; i < count; ++i) {
        float sum = 0.0f;
        for (int p = 0; p < length; ++p) {
            sum += kernel[p] * static_cast<float>(sources[p][i]);
        }
        out[i] = sum;
    }
}

// The versions for each instruction set stay inside this file: the loader's choice between
// them is a symbol the library would otherwise export.
ONDRIX_VECTOR_CLONES
void AccumulateFloatTaps(float* out, const float* const* sources, const float* kernel, int length, size_t count)
{
    AccumulateTapsBody(out, sources, kernel, length, count);
}

ONDRIX_VECTOR_CLONES
void AccumulateByteTaps(float* out, const unsigned char* const* sources, const float* kernel, int length, size_t count)
{
    AccumulateTapsBody(out, sources, kernel, length, count);
}

}  // namespace

void AccumulateTaps(float* out, const float* const* sources, const float* kernel, int length, size_t count)
{
    AccumulateFloatTaps(out, sources, kernel, length, count);
}

void AccumulateTaps(float* out, const unsigned char* const* sources, const float* kernel, int length, size_t count)
{
    AccumulateByteTaps(out, sources, kernel, length, count);
}

}  // namespace norvi
