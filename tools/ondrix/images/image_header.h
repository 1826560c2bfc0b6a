// Reads the size a PNG or JPEG file announces in its header and checks that the file is
// whole, before anything is decoded: a huge announced size or a cut-off file is refused
// without spending memory on it.
#ifndef ONDRIX_TOOLS_IMAGE_HEADER_H
#define ONDRIX_TOOLS_IMAGE_HEADER_H

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix_cli {

struct ImageHeader {
    enum class Format { kUnknown, kPng, kJpeg };
    Format format = Format::kUnknown;
    int64_t width = 0;
    int64_t height = 0;
    bool complete = false;  // the file reaches its format's end (PNG IEND, JPEG EOI after the scan)

    static ImageHeader Read(const std::vector<uint8_t>& bytes);
    // The format and announced size from the start of a file (`complete` is not looked at);
    // kUnknown when it cannot be read.
    static ImageHeader ReadSize(const std::string& path);
    static const char* FormatName(Format format);
};

}  // namespace ondrix_cli

#endif
