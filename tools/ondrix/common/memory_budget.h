// How much memory a run will take, estimated from image headers before anything is
// decoded, and the limit it must stay under (--max-memory): a few bytes of compressed
// image can announce gigabytes of pixels, and a run over the limit is refused with the
// figure instead of exhausting the machine.
#ifndef ONDRIX_TOOLS_MEMORY_BUDGET_H
#define ONDRIX_TOOLS_MEMORY_BUDGET_H

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix_cli {

struct FrameSize {
    int64_t width = 0;
    int64_t height = 0;
};

class MemoryBudget {
public:
    static constexpr uint64_t kDefaultLimit = uint64_t{2} << 30;  // fits beside a laptop's desktop

    // "2G", "512M", "640K" (powers of 1024, an optional "iB" or "B") or plain bytes; throws
    // InputError naming --max-memory.
    static uint64_t Parse(const std::string& text);
    // "7.6 GiB", "96 MiB".
    static std::string Text(uint64_t bytes);

    // A capture: the library's pool holds every frame in 4:2:0 (1.5 bytes a pixel) until
    // the result; the host decodes and hands over one frame at a time; with the local
    // detectors every decoded frame is kept until they ran.
    static uint64_t Capture(const std::vector<FrameSize>& frames, bool detectLocal);
    // A photo: decoded, converted and handed over in three tensors, which the library copies.
    static uint64_t Photo(const FrameSize& size, bool detectLocal);

    // An import: a frame of `fitted` size kept per source frame until written, and the
    // first source frame kept while the others are decoded one at a time.
    static uint64_t Import(const std::vector<FrameSize>& sources, const FrameSize& fitted, bool detectLocal);

    // "20 frames of up to 8192x8192": the frames and the largest of them.
    static std::string FramesText(const std::vector<FrameSize>& frames);

    // Throws InputError (`file`, `field`) saying what needs how much, when over `limit`.
    static void Check(uint64_t needed, uint64_t limit, const std::string& file, const std::string& field,
                      const std::string& what);
};

}  // namespace ondrix_cli

#endif
