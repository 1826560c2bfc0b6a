#include "ondrix/common/memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "ondrix/common/input_error.h"

namespace ondrix_cli {
namespace {

// Bytes per pixel, from the peak resident size of `ondrix run` and `ondrix photo` on frames
// of 2048x2048 to 8192x8192 (docs/command-line.md gives the figures), rounded up.
constexpr double kPoolBytesPerPixel = 1.5;               // 4:2:0 copy in the library's frame pool
constexpr double kFeedBytesPerPixel = 6.0;               // one frame decoded, converted and handed over
constexpr double kDecodedBytesPerPixel = 3.0;            // a decoded frame kept for the local detectors
constexpr double kPhotoBytesPerPixel = 19.0;             // a photo from decoding to the library's copies
constexpr uint64_t kProcessBytes = uint64_t{100} << 20;  // the program and its libraries
// The local detectors' models and their working frames, 1280 pixels on the long side, in
// one worker per core: an allowance, not a measure of any one machine.
constexpr uint64_t kLocalDetectorBytes = uint64_t{512} << 20;
constexpr uint64_t kMinLimit = uint64_t{1} << 20;
constexpr uint64_t kMaxLimit = uint64_t{1} << 50;

uint64_t Pixels(const FrameSize& size)
{
    return static_cast<uint64_t>(std::max<int64_t>(0, size.width)) *
           static_cast<uint64_t>(std::max<int64_t>(0, size.height));
}

uint64_t Bytes(double perPixel, uint64_t pixels)
{
    return static_cast<uint64_t>(perPixel * static_cast<double>(pixels));
}

}  // namespace

uint64_t MemoryBudget::Parse(const std::string& text)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        ++digits;
    }
    std::string unit = text.substr(digits);
    for (char& c : unit) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::vector<std::pair<std::string, int>> units = {
        {"", 0},     {"B", 0},  {"K", 10},  {"KB", 10},  {"KIB", 10}, {"M", 20},  {"MB", 20},
        {"MIB", 20}, {"G", 30}, {"GB", 30}, {"GIB", 30}, {"T", 40},   {"TB", 40}, {"TIB", 40}};
    const auto found = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.first == unit; });
    uint64_t bytes = 0;
    if (digits > 0 && digits <= 16 && found != units.end()) {
        const uint64_t count = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
        bytes = count > (kMaxLimit >> found->second) ? kMaxLimit + 1 : count << found->second;
    }
    if (bytes < kMinLimit || bytes > kMaxLimit) {
        throw InputError("command line", "--max-memory",
                         "expected a size from 1M to 1024T (\"4G\", \"512M\" or bytes), got \"" + text + "\"");
    }
    return bytes;
}

std::string MemoryBudget::Text(uint64_t bytes)
{
    char text[32];
    if (bytes >= (uint64_t{1} << 30)) {
        std::snprintf(text, sizeof(text), "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
    } else {
        std::snprintf(text, sizeof(text), "%.0f MiB", static_cast<double>(bytes) / (1u << 20));
    }
    return text;
}

uint64_t MemoryBudget::Capture(const std::vector<FrameSize>& frames, bool detectLocal)
{
    uint64_t needed = kProcessBytes + (detectLocal ? kLocalDetectorBytes : 0);
    uint64_t largest = 0;
    for (const FrameSize& frame : frames) {
        const uint64_t pixels = Pixels(frame);
        needed += Bytes(kPoolBytesPerPixel + (detectLocal ? kDecodedBytesPerPixel : 0.0), pixels);
        largest = std::max(largest, pixels);
    }
    return needed + Bytes(kFeedBytesPerPixel, largest);
}

uint64_t MemoryBudget::Photo(const FrameSize& size, bool detectLocal)
{
    return kProcessBytes + (detectLocal ? kLocalDetectorBytes : 0) + Bytes(kPhotoBytesPerPixel, Pixels(size));
}

uint64_t MemoryBudget::Import(const std::vector<FrameSize>& sources, const FrameSize& fitted, bool detectLocal)
{
    uint64_t largest = 0;
    for (const FrameSize& source : sources) {
        largest = std::max(largest, Pixels(source));
    }
    return kProcessBytes + (detectLocal ? kLocalDetectorBytes : 0) +
           Bytes(kDecodedBytesPerPixel * static_cast<double>(sources.size()), Pixels(fitted)) +
           Bytes(2 * kDecodedBytesPerPixel, largest);
}

std::string MemoryBudget::FramesText(const std::vector<FrameSize>& frames)
{
    FrameSize largest;
    for (const FrameSize& frame : frames) {
        largest = Pixels(frame) > Pixels(largest) ? frame : largest;
    }
    return std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") + " of up to " +
           std::to_string(largest.width) + "x" + std::to_string(largest.height);
}

void MemoryBudget::Check(uint64_t needed, uint64_t limit, const std::string& file, const std::string& field,
                         const std::string& what)
{
    if (needed <= limit) {
        return;
    }
    throw InputError(
        file, field,
        what + " need about " + Text(needed) + " of memory, over the limit of " + Text(limit) + " (--max-memory)");
}

}  // namespace ondrix_cli
