#include "algos/horizon_detection/tilt_correction/thumbnail_reduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "algos/horizon_detection/tilt_correction/tap_sums.h"
#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"

#if ONDRIX_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace norvi {
namespace {

constexpr double kRedWeight = 0.299;
constexpr double kGreenWeight = 0.587;
constexpr double kBlueWeight = 0.114;

template <typename T>
std::unique_ptr<T[]> Allocate(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

#if ONDRIX_HAS_AVX2_KERNELS
bool HasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

inline int ClampedIndex(int position, int length)
{
    return std::min(std::max(position, 0), length - 1);
}

// Saturates to 0 ... 255 and truncates.
inline unsigned char ToByte(float value)
{
    return static_cast<unsigned char>(static_cast<int>(std::max(std::min(value, 255.0f), 0.0f)));
}

// Output column c of a row: the 32 samples starting 12 before column 8c, ends repeated.
float ReducedSample(const unsigned char* line, int width, int c, const float* kernel)
{
    const int first = kThumbnailScale * c - kThumbnailTapOffset;
    float sum = 0.0f;
    for (int k = 0; k < kThumbnailTaps; ++k) {
        sum += kernel[k] * static_cast<float>(line[ClampedIndex(first + k, width)]);
    }
    return sum;
}

// phases[p * length + m] = row[8m + p] for the blocks m from `firstBlock` on: the samples of one
// phase of the 8-pixel blocks side by side, so that the taps of neighbouring output pixels are
// neighbours in memory.
ONDRIX_VECTOR_CLONES
void SplitPhasesFrom(const unsigned char* row, int width, float* phases, int length, int firstBlock)
{
    for (int p = 0; p < kThumbnailScale; ++p) {
        float* phase = phases + static_cast<size_t>(p) * static_cast<size_t>(length);
        const int count = (width - p + kThumbnailScale - 1) / kThumbnailScale;
        for (int m = firstBlock; m < count; ++m) {
            phase[m] = static_cast<float>(row[kThumbnailScale * m + p]);
        }
    }
}

#if ONDRIX_HAS_AVX2_KERNELS
// The same for runs of eight whole blocks in one pass over the row: the 64 bytes of a run are
// transposed into eight phases of 8 bytes by one shuffle and two unpacks. Returns the first
// block it left to SplitPhasesFrom.
__attribute__((target("avx2"))) int SplitPhasesAvx2(const unsigned char* row, int width, float* phases, int length)
{
    // Two blocks of a 16-byte load become 8 pairs, pair p holding phase p of both.
    const __m128i pairs = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    constexpr int kRun = 8;
    int m = 0;
    for (; kThumbnailScale * (m + kRun) <= width; m += kRun) {
        const unsigned char* run = row + kThumbnailScale * m;
        __m128i blocks[4];
        for (int j = 0; j < 4; ++j) {
            blocks[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 16 * j)), pairs);
        }
        // Phases 0 ... 3 and 4 ... 7 of blocks 0 ... 3, then of blocks 4 ... 7, 4 bytes each.
        const __m128i low0 = _mm_unpacklo_epi16(blocks[0], blocks[1]);
        const __m128i high0 = _mm_unpackhi_epi16(blocks[0], blocks[1]);
        const __m128i low1 = _mm_unpacklo_epi16(blocks[2], blocks[3]);
        const __m128i high1 = _mm_unpackhi_epi16(blocks[2], blocks[3]);
        // Two phases of all eight blocks each.
        const __m128i byPhase[4] = {_mm_unpacklo_epi32(low0, low1), _mm_unpackhi_epi32(low0, low1),
                                    _mm_unpacklo_epi32(high0, high1), _mm_unpackhi_epi32(high0, high1)};
        for (int j = 0; j < 4; ++j) {
            const __m256 even = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(byPhase[j]));
            const __m256 odd = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(byPhase[j], 8)));
            _mm256_storeu_ps(phases + static_cast<size_t>(2 * j) * static_cast<size_t>(length) + m, even);
            _mm256_storeu_ps(phases + static_cast<size_t>(2 * j + 1) * static_cast<size_t>(length) + m, odd);
        }
    }
    return m;
}
#endif

void SplitPhases(const unsigned char* row, int width, float* phases, int length)
{
    int firstBlock = 0;
#if ONDRIX_HAS_AVX2_KERNELS
    if (HasAvx2()) {
        firstBlock = SplitPhasesAvx2(row, width, phases, length);
    }
#endif
    SplitPhasesFrom(row, width, phases, length, firstBlock);
}

ONDRIX_VECTOR_CLONES
void AddByteTap(float* sums, const unsigned char* samples, float weight, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        sums[i] += weight * static_cast<float>(samples[i]);
    }
}

ONDRIX_VECTOR_CLONES
void StoreBytes(const float* sums, unsigned char* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        out[i] = ToByte(sums[i]);
    }
}

// Reduces rows by 8. The output columns whose 32 taps all lie inside the row are summed tap by
// tap across the row from the phase arrays; the few at the ends repeat the end samples.
class RowReducer {
public:
    RowReducer(int width, const float* kernel)
        : width_(width),
          reducedWidth_(width / kThumbnailScale),
          firstInner_((kThumbnailTapOffset + kThumbnailScale - 1) / kThumbnailScale),
          phaseLength_((width + kThumbnailScale - 1) / kThumbnailScale),
          kernel_(kernel)
    {
        const int endInner =
            std::max(firstInner_, (width - kThumbnailTaps + kThumbnailTapOffset) / kThumbnailScale + 1);
        innerCount_ = std::max(std::min(endInner, reducedWidth_) - firstInner_, 0);
        sums_ = Allocate<float>(static_cast<size_t>(std::max(innerCount_, 1)));
        phases_ = Allocate<float>(static_cast<size_t>(phaseLength_) * kThumbnailScale);
    }

    bool IsReady() const { return sums_ != nullptr && phases_ != nullptr; }

    void Reduce(const unsigned char* row, unsigned char* out)
    {
        if (innerCount_ > 0) {
            SplitPhases(row, width_, phases_.get(), phaseLength_);
            // Tap k of inner output pixel i reads row[first + 8i], that is phase first % 8.
            const float* taps[kThumbnailTaps];
            for (int k = 0; k < kThumbnailTaps; ++k) {
                const int first = kThumbnailScale * firstInner_ - kThumbnailTapOffset + k;
                taps[k] = phases_.get() +
                          static_cast<size_t>(first % kThumbnailScale) * static_cast<size_t>(phaseLength_) +
                          static_cast<size_t>(first / kThumbnailScale);
            }
            AccumulateTaps(sums_.get(), taps, kernel_, kThumbnailTaps, static_cast<size_t>(innerCount_));
            StoreBytes(sums_.get(), out + firstInner_, static_cast<size_t>(innerCount_));
        }
        const int innerEnd = firstInner_ + innerCount_;
        for (int c = 0; c < reducedWidth_; c = c + 1 == firstInner_ && innerCount_ > 0 ? innerEnd : c + 1) {
            out[c] = ToByte(ReducedSample(row, width_, c, kernel_));
        }
    }

private:
    int width_;
    int reducedWidth_;
    int firstInner_;
    int phaseLength_;
    int innerCount_ = 0;
    const float* kernel_;
    std::unique_ptr<float[]> sums_;
    std::unique_ptr<float[]> phases_;
};

// The same reduction down the columns; whole rows are accumulated at once to read memory in order.
OdxStatus ReduceColumns(const unsigned char* reduced, unsigned char* thumbnail, int reducedWidth, int height,
                        const float* kernel)
{
    const size_t columns = static_cast<size_t>(reducedWidth);
    std::unique_ptr<float[]> sums = Allocate<float>(columns);
    if (sums == nullptr) {
        return OdxStatus::Invalid();
    }
    const int thumbnailHeight = height / kThumbnailScale;
    for (int r = 0; r < thumbnailHeight; ++r) {
        std::fill(sums.get(), sums.get() + columns, 0.0f);
        const int first = kThumbnailScale * r - kThumbnailTapOffset;
        for (int k = 0; k < kThumbnailTaps; ++k) {
            const unsigned char* line = reduced + static_cast<size_t>(ClampedIndex(first + k, height)) * columns;
            AddByteTap(sums.get(), line, kernel[k], columns);
        }
        StoreBytes(sums.get(), thumbnail + static_cast<size_t>(r) * columns, columns);
    }
    return OdxStatus::Ok();
}

// The grey level as defined: weighted in double precision, summed red first, truncated.
unsigned char GreyInDouble(const unsigned char* pixel)
{
    const double sum = static_cast<double>(pixel[2]) * kRedWeight + static_cast<double>(pixel[1]) * kGreenWeight +
                       static_cast<double>(pixel[0]) * kBlueWeight;
    return static_cast<unsigned char>(static_cast<int>(sum));
}

// The same level in integers: s = 299 red + 587 green + 114 blue thousandths, truncated. The
// double sum lies within 1e-13 of s / 1000, so both truncate alike unless s is a whole multiple
// of 1000; there the double sum may fall just below the integer (1, 1, 1 gives 0.99999...).
// Such pixels are marked with kTie in `grey` for GreyInDouble to settle; false when there are
// none. (A grey level is at most 254.99..., so kTie is never a level.)
constexpr unsigned char kTie = 255;
ONDRIX_VECTOR_CLONES
bool GreyInThousandths(const unsigned char* bgr, unsigned char* grey, size_t pixels)
{
    unsigned char ties = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* pixel = bgr + i * 3;
        // Whole numbers below 2^24, exact in single precision.
        const float thousandths = 299.0f * static_cast<float>(pixel[2]) + 587.0f * static_cast<float>(pixel[1]) +
                                  114.0f * static_cast<float>(pixel[0]);
        // Exactly thousandths / 1000 truncated: the product lies within 2e-5 of s / 1000, whose
        // fraction is 0 or at least 0.001.
        const int32_t level = static_cast<int32_t>(thousandths * 0.001f + 0.0005f);
        const bool tie = static_cast<float>(level) * 1000.0f == thousandths;
        grey[i] = tie ? kTie : static_cast<unsigned char>(level);
        ties |= static_cast<unsigned char>(tie);
    }
    return ties != 0;
}

#if ONDRIX_HAS_AVX2_KERNELS
// The same in AVX2 intrinsics, eight pixels per step: the compiler's version of the loop above
// spends most of its time taking the three colours apart. Two shuffles place the colours of 24
// bytes in 32-bit lanes; from the whole-number sum on, the arithmetic is that of the loop
// above, lane by lane. Where a lane ties, a table settles it (grey pictures tie at every pixel).

// 299 * 699 = 209001: 699 is the inverse of 299 modulo 1000.
constexpr int kRedWeightInverse = 699;
constexpr int kRedInThousandths = 299;
constexpr int kGreenInThousandths = 587;
constexpr int kBlueInThousandths = 114;
// Three bytes past the 256 x 256 entries let the table be read four bytes at a time.
constexpr size_t kTieTableBytes = 256 * 256 + 3;

// For every (green, blue), index green * 256 + blue, what to take from s / 1000 for the one red,
// if any, that makes s = 299 red + 587 green + 114 blue a whole multiple of 1000: 1 where
// GreyInDouble falls just below s / 1000, 0 otherwise.
std::array<unsigned char, kTieTableBytes> MakeTieTable()
{
    std::array<unsigned char, kTieTableBytes> below{};
    for (int green = 0; green < 256; ++green) {
        for (int blue = 0; blue < 256; ++blue) {
            const int rest = (kGreenInThousandths * green + kBlueInThousandths * blue) % 1000;
            const int red = (1000 - rest) * kRedWeightInverse % 1000;
            if (red > 255) {
                continue;
            }
            const unsigned char pixel[3] = {static_cast<unsigned char>(blue), static_cast<unsigned char>(green),
                                            static_cast<unsigned char>(red)};
            const int level =
                (kRedInThousandths * red + kGreenInThousandths * green + kBlueInThousandths * blue) / 1000;
            below[static_cast<size_t>(green * 256 + blue)] = static_cast<unsigned char>(level - GreyInDouble(pixel));
        }
    }
    return below;
}

const unsigned char* TieCorrections()
{
    static const std::array<unsigned char, kTieTableBytes> table = MakeTieTable();
    return table.data();
}

// The corrections of the grey pixels (red = green = blue = v, all of which tie) as bit v of 256:
// eight 32-bit words, which fit one register.
std::array<uint32_t, 8> MakeGreyTieBits()
{
    std::array<uint32_t, 8> bits{};
    const unsigned char* below = TieCorrections();
    for (uint32_t v = 0; v < 256; ++v) {
        bits[v / 32] |= static_cast<uint32_t>(below[v * 256 + v]) << (v % 32);
    }
    return bits;
}

const uint32_t* GreyTieBits()
{
    static const std::array<uint32_t, 8> bits = MakeGreyTieBits();
    return bits.data();
}

// The tie tables, loaded once per row.
struct TieLookup {
    const unsigned char* corrections;
    __m256i greyBits;
};

// The correction of the tie lanes of 8 pixels: for grey pixels, which tie at every lane of a
// grey picture, from the bits in a register; otherwise read from the table.
__attribute__((target("avx2"))) inline __m256i TieCorrection8(__m256i blueGreen, __m256i red, __m256 tie,
                                                              const TieLookup& ties)
{
    const __m256i blue = _mm256_and_si256(blueGreen, _mm256_set1_epi32(0xFF));
    const __m256i green = _mm256_srli_epi32(blueGreen, 16);
    const __m256i grey = _mm256_and_si256(_mm256_cmpeq_epi32(blue, green), _mm256_cmpeq_epi32(green, red));
    if (_mm256_movemask_ps(_mm256_andnot_ps(_mm256_castsi256_ps(grey), tie)) == 0) {
        const __m256i word = _mm256_permutevar8x32_epi32(ties.greyBits, _mm256_srli_epi32(red, 5));
        return _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(red, _mm256_set1_epi32(31))),
                                _mm256_set1_epi32(1));
    }
    // green * 256 + blue
    const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(green, 8), blue);
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(ties.corrections), index, 1),
                            _mm256_set1_epi32(0xFF));
}

// Levels of the 8 pixels at `pixel` (reading 32 bytes) in 32-bit lanes. The sum s of
// thousandths is formed in integers by two multiply-adds of 16-bit pairs (blue, green) and
// (red, 0): the whole number the single-precision sum gives.
__attribute__((target("avx2"))) inline __m256i GreyLevels8(const unsigned char* pixel, const TieLookup& ties)
{
    // Low lane: pixels 0 ... 3 from bytes 0 ... 11; high lane (bytes 8 ... 23): pixels 4 ... 7
    // from its bytes 4 ... 15. Each 32-bit lane gets blue | green << 16, or red.
    const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 4, -1, 5, -1, 7,
                                               -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1);
    const __m256i redOnly = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 6, -1, -1, -1,
                                             9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1);
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 8)), 1);
    const __m256i bg = _mm256_shuffle_epi8(bytes, blueGreen);
    const __m256i red = _mm256_shuffle_epi8(bytes, redOnly);
    const __m256i sum =
        _mm256_add_epi32(_mm256_madd_epi16(bg, _mm256_set1_epi32(kBlueInThousandths | kGreenInThousandths << 16)),
                         _mm256_madd_epi16(red, _mm256_set1_epi32(kRedInThousandths)));
    const __m256 thousandths = _mm256_cvtepi32_ps(sum);
    const __m256i level =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(thousandths, _mm256_set1_ps(0.001f)), _mm256_set1_ps(0.0005f)));
    const __m256 tie =
        _mm256_cmp_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(level), _mm256_set1_ps(1000.0f)), thousandths, _CMP_EQ_OQ);
    if (_mm256_movemask_ps(tie) == 0) {
        return level;
    }
    return _mm256_sub_epi32(level, _mm256_and_si256(TieCorrection8(bg, red, tie, ties), _mm256_castps_si256(tie)));
}

// Settles the levels of the leading pixels in whole groups of 16 and returns how many; the
// rest are left to GreyInThousandths.
__attribute__((target("avx2"))) size_t GreyLevelsAvx2(const unsigned char* bgr, unsigned char* grey, size_t pixels)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const TieLookup ties{TieCorrections(), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(GreyTieBits()))};
    constexpr size_t kStep = 16;
    size_t i = 0;
    // The second load of the last pixel group reads 8 bytes past its pixels.
    for (; (i + kStep) * 3 + 8 <= pixels * 3; i += kStep) {
        const __m256i words = _mm256_packus_epi32(GreyLevels8(bgr + i * 3, ties), GreyLevels8(bgr + (i + 8) * 3, ties));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}
#endif

const unsigned char* FindTie(const unsigned char* from, const unsigned char* end)
{
    const void* found = std::memchr(from, kTie, static_cast<size_t>(end - from));
    return found == nullptr ? end : static_cast<const unsigned char*>(found);
}

}  // namespace

void ConvertRowToGrey(const unsigned char* bgr, unsigned char* grey, size_t pixels)
{
    size_t settled = 0;
#if ONDRIX_HAS_AVX2_KERNELS
    if (HasAvx2()) {
        settled = GreyLevelsAvx2(bgr, grey, pixels);
    }
#endif
    // Tie marks can only stand where GreyInThousandths ran.
    unsigned char* const rest = grey + settled;
    if (!GreyInThousandths(bgr + settled * 3, rest, pixels - settled)) {
        return;
    }
    for (const unsigned char* tie = rest; (tie = FindTie(tie, grey + pixels)) != grey + pixels; ++tie) {
        const size_t i = static_cast<size_t>(tie - grey);
        grey[i] = GreyInDouble(bgr + i * 3);
    }
}

OdxStatus ReduceToThumbnail(const unsigned char* photo, PhotoLayout layout, int width, int height, const float* kernel,
                            unsigned char* thumbnail)
{
    const size_t columns = static_cast<size_t>(width);
    const int reducedWidth = width / kThumbnailScale;
    std::unique_ptr<unsigned char[]> reduced =
        Allocate<unsigned char>(static_cast<size_t>(reducedWidth) * static_cast<size_t>(height));
    std::unique_ptr<unsigned char[]> grey = Allocate<unsigned char>(layout == PhotoLayout::kGrey ? 0 : columns);
    RowReducer rows(width, kernel);
    if (reduced == nullptr || grey == nullptr || !rows.IsReady()) {
        return OdxStatus::Invalid();
    }
    const size_t bytesPerPixel = layout == PhotoLayout::kGrey ? 1 : 3;
    for (int r = 0; r < height; ++r) {
        const unsigned char* line = photo + static_cast<size_t>(r) * columns * bytesPerPixel;
        if (layout == PhotoLayout::kBlueGreenRed) {
            ConvertRowToGrey(line, grey.get(), columns);
            line = grey.get();
        }
        rows.Reduce(line, reduced.get() + static_cast<size_t>(r) * static_cast<size_t>(reducedWidth));
    }
    if (height < kThumbnailScale) {
        return OdxStatus::Ok();
    }
    return ReduceColumns(reduced.get(), thumbnail, reducedWidth, height, kernel);
}

}  // namespace norvi
