/*
 * Tells PNG from JPEG by the leading bytes, then takes the announced size and a whole-file flag
 * from the raw bytes without decoding any pixels. Read picks one of the two parsers, and both fill
 * the same header. Size and flag are found independently, one from the start of the data and the
 * other from its end, so a cut-off file can still report its size.
 */
#include "ondrix/image_header.h"

#include <cstring>

namespace ondrix_cli {
namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kPngEnd[] = {'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
// Some writers pad a JPEG after its end marker; that many bytes of padding are accepted.
constexpr size_t kJpegTrailerSlack = 64;

uint32_t BigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint32_t BigEndian16(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

void ReadPng(const std::vector<uint8_t>& bytes, ImageHeader& header)
{
    header.format = ImageHeader::Format::kPng;
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        header.width = BigEndian32(bytes.data() + 16);
        header.height = BigEndian32(bytes.data() + 20);
    }
    // The end chunk must be the very last bytes: even one byte after it leaves complete false.
    header.complete = bytes.size() >= 8 + sizeof(kPngEnd) &&
                      std::memcmp(bytes.data() + bytes.size() - sizeof(kPngEnd), kPngEnd, sizeof(kPngEnd)) == 0;
}

bool IsFrameMarker(uint8_t marker)
{
    // Start of frame: C0..CF except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

void ReadJpeg(const std::vector<uint8_t>& bytes, ImageHeader& header)
{
    header.format = ImageHeader::Format::kJpeg;
    // Starts after the two-byte start marker, which carries no length.
    size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xff) {
        const uint8_t marker = bytes[pos + 1];
        if (marker == 0xff) {
            ++pos;  // fill byte
            continue;
        }
        const size_t length = BigEndian16(bytes.data() + pos + 2);
        // Marker (2 bytes), length (2), precision (1), height (2) and width (2) make the nine
        // bytes needed here; height comes before width.
        if (IsFrameMarker(marker) && pos + 9 <= bytes.size()) {
            header.height = BigEndian16(bytes.data() + pos + 5);
            header.width = BigEndian16(bytes.data() + pos + 7);
            break;
        }
        if (marker == 0xda || length < 2) {
            break;  // image data before any frame header
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20.
        pos += 2 + length;
    }
    size_t end = bytes.size();
    // Steps back over the padding: with 10 bytes of it, end stops 10 short of the size, just past
    // FF D9.
    while (end > 2 && bytes.size() - end < kJpegTrailerSlack && !(bytes[end - 2] == 0xff && bytes[end - 1] == 0xd9)) {
        --end;
    }
    header.complete = end > 2 && bytes[end - 2] == 0xff && bytes[end - 1] == 0xd9;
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
