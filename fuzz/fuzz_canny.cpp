// The Canny edge detector and its steps on small images of any bytes and any size from
// 1 x 1, with any sigma and ratios (plausible ones and arbitrary floats): the whole
// detector, the threshold choice over arbitrary magnitudes, thinning with hysteresis over
// arbitrary gradients, a trace from any start, and the Gaussian kernel. Every edge map a
// successful call leaves holds only 0 and 255.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "algos/horizon_detection/tilt_correction/canny.h"
#include "fuzz_support.h"

namespace norvi {
namespace fuzzing {
namespace {

// Bounds both sides, so a map has at most 80 * 80 = 6400 pixels and one run stays quick.
constexpr uint32_t kMaxSide = 80;

// Braced initialisers are evaluated left to right, so the width is drawn before the height.
// Reordering the draws here, or in any other reader, changes what a saved input means.
BaseImageSize ReadSize(FuzzReader& reader)
{
    return BaseImageSize{static_cast<int>(1 + reader.Pick(kMaxSide)), static_cast<int>(1 + reader.Pick(kMaxSide))};
}

// Each side is widened before the multiplication, so the product is computed in size_t rather than
// int.
size_t Pixels(BaseImageSize size)
{
    return static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
}

std::vector<unsigned char> ReadImage(FuzzReader& reader, BaseImageSize size)
{
    std::vector<unsigned char> image(Pixels(size), 0);
    const std::vector<uint8_t> bytes = reader.Bytes(image.size());
    // Copies only as many bytes as came back; if the input runs short, the rest of the image stays
    // zero.
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// Half of the picks take the default range, 0.25 to about 8.22 (byte 255 gives 0.25 + 7.97). The
// raw float can also be negative, infinite or NaN.
float ReadSigma(FuzzReader& reader)
{
    switch (reader.Pick(4)) {
        case 0:
            return reader.F32();
        case 1:
            return static_cast<float>(reader.U16()) / 64.0f;  // up to 1024
        default:
            return 0.25f + static_cast<float>(reader.U8()) / 32.0f;
    }
}

// The byte form covers 0 to 1 inclusive, for example 51 gives 0.2. Callers draw high and low
// independently, so low may exceed high.
float ReadFraction(FuzzReader& reader)
{
    return reader.Pick(4) == 0 ? reader.F32() : static_cast<float>(reader.U8()) / 255.0f;
}

std::vector<float> ReadFloats(FuzzReader& reader, size_t count, bool plausible)
{
    std::vector<float> values(count, 0.0f);
    for (float& value : values) {
        // The signed cast gives whole values from -128 to 127, so byte 200 becomes -56. Gradients
        // need both signs to cover all directions; magnitudes read this way can be negative too.
        value = plausible ? static_cast<float>(static_cast<int8_t>(reader.U8())) : reader.F32();
    }
    return values;
}

bool OnlyEdgesAndBackground(const std::vector<unsigned char>& edge)
{
    for (unsigned char value : edge) {
        if (value != kCannyNoEdge && value != kCannyEdge) {
            return false;
        }
    }
    return true;
}

void FuzzCanny(FuzzReader& reader)
{
    const BaseImageSize size = ReadSize(reader);
    const float sigma = ReadSigma(reader);
    const CannyRatio ratio{ReadFraction(reader), ReadFraction(reader)};
    const std::vector<unsigned char> image = ReadImage(reader, size);
    // 7 is neither of the two legal values, so a pixel left unwritten by a successful call trips
    // the check below.
    std::vector<unsigned char> edge(Pixels(size), 7);
    if (Canny(image.data(), size, sigma, ratio, edge.data()) == 0 && !OnlyEdgesAndBackground(edge)) {
        __builtin_trap();
    }
}

void FuzzThresholds(FuzzReader& reader)
{
    const int count = static_cast<int>(reader.Pick(256));
    const float high = ReadFraction(reader);
    const float low = ReadFraction(reader);
    // A count of zero leaves this empty, and the call then gets an explicit null pointer, since
    // data() of an empty vector need not be null.
    const std::vector<float> magnitudes = ReadFloats(reader, static_cast<size_t>(count), reader.Bool());
    CannyRatio thresholds{0.0f, 0.0f};
    (void)SelectThresholds(magnitudes.empty() ? nullptr : magnitudes.data(), count, thresholds, high, low);
}

void FuzzThinning(FuzzReader& reader)
{
    const BaseImageSize size = ReadSize(reader);
    const bool plausible = reader.Bool();
    const CannyRatio thresholds{reader.F32(), reader.F32()};
    std::vector<float> gradX = ReadFloats(reader, Pixels(size), plausible);
    std::vector<float> gradY = ReadFloats(reader, Pixels(size), plausible);
    // Drawn independently of the gradients, so a magnitude need not agree with its own pixel's
    // gradient.
    std::vector<float> magnitude = ReadFloats(reader, Pixels(size), plausible);
    std::vector<unsigned char> edge(Pixels(size), 0);
    const CannyGrad grad{gradX.data(), gradY.data()};
    if (ThinAndThrehold(edge.data(), grad, magnitude.data(), size, thresholds) == 0 &&
        !OnlyEdgesAndBackground(edge)) {
        __builtin_trap();
    }
}

void FuzzTrace(FuzzReader& reader)
{
    const BaseImageSize size = ReadSize(reader);
    // Ranges from -8 to 247 while sides end at 80, so the start can fall outside the map on any
    // side.
    const CannyCoordinate start{static_cast<int>(reader.U8()) - 8, static_cast<int>(reader.U8()) - 8};
    CannyTraceParam param{reader.F32(), reader.I32(), reader.I32()};
    std::vector<unsigned char> edge = ReadImage(reader, size);
    for (unsigned char& value : edge) {
        // The low bit decides: byte 7 becomes a candidate, byte 6 background. No pixel starts as a
        // confirmed edge.
        value = (value & 1U) != 0 ? kCannyCandidate : kCannyNoEdge;
    }
    const std::vector<float> magnitude = ReadFloats(reader, Pixels(size), reader.Bool());
    TraceEdge(start, edge.data(), magnitude.data(), size, param);
}

void FuzzGauss(FuzzReader& reader)
{
    const float sigma = ReadSigma(reader);
    // Ranges from -8 to 4087, so zero and negative lengths are tried as well.
    const int length = static_cast<int>(reader.U16() % 4096) - 8;
    // Holds at least one element, so the pointer is valid even when the length is not positive.
    std::vector<float> kernel(static_cast<size_t>(length > 0 ? length : 1), 0.0f);
    (void)MakeGauss(sigma, kernel.data(), length);
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    norvi::fuzzing::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    // Picks 4 to 7 fall to the default, giving the whole detector half of the picks and each
    // single step an eighth.
    switch (reader.Pick(8)) {
        case 0:
            FuzzThresholds(reader);
            break;
        case 1:
            FuzzThinning(reader);
            break;
        case 2:
            FuzzTrace(reader);
            break;
        case 3:
            FuzzGauss(reader);
            break;
        default:
            FuzzCanny(reader);
            break;
    }
    return 0;
}
