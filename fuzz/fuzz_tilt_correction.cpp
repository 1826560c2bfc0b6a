// The tilt estimate on small photos (any bytes, or a synthetic horizon of any slope and
// height over noise) of any size from 1 x 1, with any angle threshold; and its steps on
// their own: the grey reduction at any scale, the reduction kernel run on any size, the
// lower-edge horizon search with any parameters and the line fit of arbitrary points.
// The estimate never comes out as NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "algos/horizon_detection/tilt_correction/tilt_correction.h"
#include "fuzz_support.h"

namespace norvi {
namespace fuzzing {
namespace {

// Pick draws from one byte, so a limit above 255 would leave the largest sides unreachable. At 160
// a BGR photo has at most 76800 bytes.
constexpr uint32_t kMaxPhotoSide = 160;

double ReadDouble(FuzzReader& reader)
{
    // The low half comes first. Any bit pattern is let through, so the result can be NaN, infinite
    // or denormal.
    const uint64_t low = reader.U32();
    const uint64_t bits = low | (static_cast<uint64_t>(reader.U32()) << 32);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double ReadThreshold(FuzzReader& reader)
{
    // One choice in four is any double and one is a whole number from -128 to 127; the other two
    // keep 10.0, so that many runs use an ordinary threshold.
    switch (reader.Pick(4)) {
        case 0:
            return ReadDouble(reader);
        case 1:
            return static_cast<double>(static_cast<int8_t>(reader.U8()));
        default:
            return 10.0;
    }
}

std::vector<unsigned char> ReadBytes(FuzzReader& reader, size_t count)
{
    // Unlike FuzzReader::Bytes, the result has the full count, padded with zeros. The functions
    // under test get a bare pointer with dimensions, so a shorter buffer would be overrun by the
    // harness's own doing.
    std::vector<unsigned char> bytes(count, 0);
    const std::vector<uint8_t> taken = reader.Bytes(count);
    std::copy(taken.begin(), taken.end(), bytes.begin());
    return bytes;
}

void FuzzDetect(FuzzReader& reader)
{
    const int width = static_cast<int>(1 + reader.Pick(kMaxPhotoSide));
    const int height = static_cast<int>(1 + reader.Pick(kMaxPhotoSide));
    // Read before the pixels, because a photo can use up the whole input and the threshold would
    // then come from zeros.
    const double threshold = ReadThreshold(reader);
    const std::vector<unsigned char> photo =
        reader.Bool() ? SyntheticHorizonPhoto(reader, width, height)
                      : ReadBytes(reader, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Both photo builders pack rows without padding, so the stride is exactly three bytes per
    // pixel of width.
    TiltCorrection tilt(photo.data(), width, height, width * 3);
    tilt.SetRotAngleThresh(threshold);
    (void)tilt.DetectRotAngle();
    // Checked whatever DetectRotAngle returned, so the angle must be a number after a failed
    // detection too.
    if (std::isnan(tilt.GetRotAngle())) {
        __builtin_trap();
    }
    (void)tilt.GetHasHorizon();
}

void FuzzReduction(FuzzReader& reader)
{
    // Here a side can be 0, unlike in FuzzDetect, so empty images reach the reduction as well.
    const int width = static_cast<int>(reader.Pick(kMaxPhotoSide + 1));
    const int height = static_cast<int>(reader.Pick(kMaxPhotoSide + 1));
    // One run in four draws a scale from -8 to 247, which covers zero and negative values; the
    // others use 8.
    const int scale = reader.Pick(4) == 0 ? static_cast<int>(reader.U8()) - 8 : 8;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // One byte per 64 pixels plus one: 160 x 160 gives 401, and an empty image still gets a valid
    // pointer.
    std::vector<unsigned char> small(pixels / 64 + 1, 0);
    if (reader.Bool()) {
        const std::vector<unsigned char> photo = ReadBytes(reader, pixels * 3);
        (void)TiltCorrection::BGR2SmallGray(photo.data(), small.data(), width, height, scale);
    } else {
        const std::vector<unsigned char> gray = ReadBytes(reader, pixels);
        (void)TiltCorrection::Bicubic8(gray.data(), small.data(), width, height);
    }
}

void FuzzHorizon(FuzzReader& reader)
{
    const int width = static_cast<int>(1 + reader.Pick(kMaxPhotoSide));
    const int height = static_cast<int>(1 + reader.Pick(kMaxPhotoSide));
    double params[3] = {};
    for (double& param : params) {
        // The usual range is 0 to 1.275; one draw in four is any double.
        param = reader.Pick(4) == 0 ? ReadDouble(reader) : static_cast<double>(reader.U8()) / 200.0;
    }
    // Widens the usual range of the last parameter to 0 to 51. An arbitrary double drawn above is
    // scaled too.
    params[2] *= 40.0;
    std::vector<unsigned char> edges = ReadBytes(reader, static_cast<size_t>(width) * static_cast<size_t>(height));
    for (unsigned char& value : edges) {
        // Makes a two-valued edge map in which about one random byte in eleven is an edge. The
        // zeros that pad a short input also count as edges, so the rest of the map is then solid
        // 255.
        value = value < 24 ? 255 : 0;
    }
    double angle = 0.0;
    // The angle is judged only when the call returns 0; after any other result it may hold
    // anything.
    if (TiltCorrection::HorizonDetection(edges.data(), width, height, params, angle) == 0 && std::isnan(angle)) {
        __builtin_trap();
    }
}

void FuzzFit(FuzzReader& reader)
{
    const int count = static_cast<int>(reader.Pick(64));
    const bool small = reader.Bool();
    // The extra element keeps the pointers valid when the count is 0.
    std::vector<int> xs(static_cast<size_t>(count) + 1, 0);
    std::vector<int> ys(static_cast<size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
        // Small coordinates stay in 0 to 255; the others span all of int32, which puts the sums of
        // the fit under strain. Points read after the input has ended all lie at (0, 0).
        xs[static_cast<size_t>(i)] = small ? reader.U8() : reader.I32();
        ys[static_cast<size_t>(i)] = small ? reader.U8() : reader.I32();
    }
    double angle = 0.0;
    double residual = 0.0;
    (void)TiltCorrection::FitLine(xs.data(), ys.data(), count, angle, residual);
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
    // Values 3 to 5 go to the full estimate, about half of all inputs. An empty input picks 0 and
    // runs the reduction kernel on a 0 x 0 image.
    switch (reader.Pick(6)) {
        case 0:
            FuzzReduction(reader);
            break;
        case 1:
            FuzzHorizon(reader);
            break;
        case 2:
            FuzzFit(reader);
            break;
        default:
            FuzzDetect(reader);
            break;
    }
    return 0;
}
