// The probabilistic Hough transform on small edge maps (two-valued or of any bytes) of any
// size from 1 x 1, with plausible run parameters or arbitrary floats. Every segment a
// successful run returns lies inside the map, and the run only ever clears the map.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "algos/horizon_detection/tilt_correction/hough_lines.h"
#include "fuzz_support.h"

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kMaxSide = 96;
constexpr float kDegree = 0.017453292f;

void ReadParams(FuzzReader& reader, float* params)
{
    if (reader.Pick(4) == 0) {
        for (int i = 0; i < kHoughParamCount; ++i) {
            params[i] = reader.F32();
        }
        return;
    }
    params[kHoughRho] = 0.5f * static_cast<float>(1 + reader.Pick(6));
    params[kHoughTheta] = kDegree * static_cast<float>(1 + reader.Pick(45));
    params[kHoughThreshold] = static_cast<float>(static_cast<int>(reader.U8()) - 16);
    params[kHoughMinLineLength] = static_cast<float>(static_cast<int>(reader.U8() % 96) - 8);
    params[kHoughMaxLineGap] = static_cast<float>(static_cast<int>(reader.U8() % 24) - 4);
}

bool Inside(int x, int y, BaseImageSize size)
{
    return x >= 0 && x < size.width && y >= 0 && y < size.height;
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
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    const BaseImageSize mapSize{static_cast<int>(1 + reader.Pick(kMaxSide)),
                                static_cast<int>(1 + reader.Pick(kMaxSide))};
    float params[kHoughParamCount] = {};
    ReadParams(reader, params);
    const bool twoValued = reader.Pick(4) != 0;
    std::vector<unsigned char> edge(static_cast<size_t>(mapSize.width) * static_cast<size_t>(mapSize.height), 0);
    const std::vector<uint8_t> bytes = reader.Bytes(edge.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Sparse maps, as Canny leaves them, unless the input asks for any bytes.
        edge[i] = twoValued ? (bytes[i] < 40 ? 255 : 0) : bytes[i];
    }
    const std::vector<unsigned char> before = edge;

    Line* lines = nullptr;
    int count = -1;
    const int status = HoughLine(edge.data(), mapSize, params, lines, count);
    if (status == 0) {
        if (lines == nullptr || count < 0) {
            __builtin_trap();
        }
        for (int i = 0; i < count; ++i) {
            const Line& line = lines[i];
            if (!Inside(line.x1, line.y1, mapSize) || !Inside(line.x2, line.y2, mapSize) ||
                line.edgePixelCount > line.pixelCount) {
                __builtin_trap();
            }
        }
        for (size_t i = 0; i < edge.size(); ++i) {
            if (edge[i] != before[i] && edge[i] != 0) {
                __builtin_trap();
            }
        }
    } else if (lines != nullptr || count != 0) {
        __builtin_trap();
    }
    delete[] lines;
    return 0;
}
