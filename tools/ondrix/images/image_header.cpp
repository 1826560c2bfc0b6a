#include "ondrix/images/image_header.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace ondrix_cli {
namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t BigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint32_t BigEndian16(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

// Chunks: 4-byte big-endian length, 4-byte type, data, 4-byte checksum; the last is IEND.
// Bytes after IEND do not matter.
bool PngHasEnd(const std::vector<uint8_t>& bytes)
{
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) {
            return true;
        }
        const size_t length = BigEndian32(bytes.data() + at);
        if (length > bytes.size() - at - 12) {
            return false;
        }
        at += 12 + length;
    }
    return false;
}

// Segments with a length run up to the first scan; the end marker follows the coded data,
// in which a 0xFF byte is followed by 0x00 or a restart marker. Data after the end marker
// (the video of a motion photo) does not matter; a thumbnail's end marker sits inside a
// segment before the scan and is skipped with it.
bool JpegHasEnd(const std::vector<uint8_t>& bytes)
{
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xff) {
            return false;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xff) {
            ++at;  // fill byte
            continue;
        }
        at += 2 + BigEndian16(bytes.data() + at + 2);
        if (marker == 0xda) {
            break;
        }
    }
    for (; at + 1 < bytes.size(); ++at) {
        if (bytes[at] == 0xff && bytes[at + 1] == 0xd9) {
            return true;
        }
    }
    return false;
}

void ReadPng(const std::vector<uint8_t>& bytes, ImageHeader& header)
{
    header.format = ImageHeader::Format::kPng;
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        header.width = BigEndian32(bytes.data() + 16);
        header.height = BigEndian32(bytes.data() + 20);
    }
    header.complete = PngHasEnd(bytes);
}

bool IsFrameMarker(uint8_t marker)
{
    // Start of frame: C0..CF except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

void ReadJpeg(const std::vector<uint8_t>& bytes, ImageHeader& header)
{
    header.format = ImageHeader::Format::kJpeg;
    size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xff) {
        const uint8_t marker = bytes[pos + 1];
        if (marker == 0xff) {
            ++pos;  // fill byte
            continue;
        }
        const size_t length = BigEndian16(bytes.data() + pos + 2);
        if (IsFrameMarker(marker) && pos + 9 <= bytes.size()) {
            header.height = BigEndian16(bytes.data() + pos + 5);
            header.width = BigEndian16(bytes.data() + pos + 7);
            break;
        }
        if (marker == 0xda || length < 2) {
            break;  // image data before any frame header
        }
        pos += 2 + length;
    }
    header.complete = JpegHasEnd(bytes);
}

}  // namespace

ImageHeader ImageHeader::Read(const std::vector<uint8_t>& bytes)
{
    ImageHeader header;
    if (bytes.size() >= sizeof(kPngSignature) && std::memcmp(bytes.data(), kPngSignature, sizeof(kPngSignature)) == 0) {
        ReadPng(bytes, header);
    } else if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        ReadJpeg(bytes, header);
    }
    return header;
}

ImageHeader ImageHeader::ReadSize(const std::string& path)
{
    // A JPEG's frame header may follow large metadata segments: a first look at the start,
    // then the whole file when the size is not there.
    constexpr size_t kFirstLook = 256 * 1024;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(kFirstLook);
    try {
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        ImageHeader header = Read(bytes);
        if (header.format != Format::kUnknown && header.width == 0 && bytes.size() == kFirstLook) {
            bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            header = Read(bytes);
        }
        header.complete = false;
        return header;
    } catch (const std::exception&) {
        return ImageHeader();
    }
}

const char* ImageHeader::FormatName(Format format)
{
    switch (format) {
        case Format::kPng:
            return "PNG";
        case Format::kJpeg:
            return "JPEG";
        case Format::kUnknown:
            break;
    }
    return "unknown";
}

}  // namespace ondrix_cli
