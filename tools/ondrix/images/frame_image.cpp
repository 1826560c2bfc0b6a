/*
 * Turns an image file, a raw 4:2:0 file or a matrix in memory into a frame that holds the same
 * picture twice, as blue-green-red pixels and as NV21 bytes. Load fills a raw file's bytes through
 * ReadRaw and derives the pixels from them; PNG and JPEG files go the other way, through header
 * checks, decoding and cropping to NV21. Decode makes similar header checks with wider size
 * limits, and reports a problem as text where Load throws.
 */
#include "ondrix/images/frame_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include "ondrix/common/input_error.h"
#include "ondrix/images/image_header.h"
#include "ondrix/images/quiet_opencv.h"

namespace ondrix_cli {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Empty when the file cannot be read (a read error, e.g. of a folder, leaves the stream
// bad; the stream library may throw as well).
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return {};
        }
        // In blocks, not byte by byte through a stream iterator: unoptimised (the sanitizer
        // builds) that took most of a replay's time.
        std::vector<uint8_t> bytes;
        std::vector<char> block(64 * 1024);
        // The last, short block makes read fail but still leaves a count, so gcount keeps it:
        // 100,000 bytes arrive as 65,536 and then 34,464, and the next pass gets 0 and ends the
        // loop.
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
        }
        // Reaching the end of the file does not set bad, so only a real read error discards what
        // was gathered.
        return in.bad() ? std::vector<uint8_t>() : bytes;
    } catch (const std::exception&) {
        return {};
    }
}

// The size of a regular file; 0 for anything else (a folder, a missing file).
size_t RegularFileBytes(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Needs even sides, so that each chroma plane is exactly a quarter of the luma plane. A 4x2 image
// gives 8 luma bytes and 2 each of U and V, 12 in all.
std::vector<uint8_t> FrameImage::BgrToNv21(const cv::Mat& bgr)
{
    // OpenCV writes planar I420 (Y, then the U plane, then the V plane); NV21 keeps the Y
    // plane and interleaves V and U.
    cv::Mat i420;
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    const size_t lumaBytes = static_cast<size_t>(bgr.cols) * static_cast<size_t>(bgr.rows);
    const size_t chromaBytes = lumaBytes / 4;
    std::vector<uint8_t> nv21(lumaBytes + 2 * chromaBytes);
    const uint8_t* planes = i420.ptr<uint8_t>(0);
    std::copy(planes, planes + lumaBytes, nv21.begin());
    const uint8_t* u = planes + lumaBytes;
    const uint8_t* v = u + chromaBytes;
    for (size_t i = 0; i < chromaBytes; ++i) {
        // V goes first in each pair; swapping these two lines would give NV12 and exchange the two
        // colour channels.
        nv21[lumaBytes + 2 * i] = v[i];
        nv21[lumaBytes + 2 * i + 1] = u[i];
    }
    return nv21;
}

bool FrameImage::IsRaw(const std::string& path)
{
    return EndsWith(path, ".nv21") || EndsWith(path, ".yuv");
}

bool FrameImage::SidesFit(int64_t width, int64_t height)
{
    return width >= 2 && height >= 2 && width <= kMaxSide && height <= kMaxSide;
}

bool FrameImage::Decodable(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxDecodedSide && height <= kMaxDecodedSide;
}

cv::Mat FrameImage::Thumbnail(int width) const
{
    cv::Mat small;
    // Keeps the aspect ratio, rounding down: 320 wide from 1920x1080 gives 180 rows. The inner max
    // avoids a division by zero on an empty image, the outer one keeps at least one row for a very
    // wide image.
    const int height = std::max(1, width * Height() / std::max(1, Width()));
    cv::resize(bgr_, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return small;
}

cv::Mat FrameImage::EvenSides(const cv::Mat& bgr)
{
    // Clearing the lowest bit rounds down to even: 641 becomes 640, 640 stays, and 1 becomes 0.
    // The result shares its pixels with the argument.
    return bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1));
}

cv::Mat FrameImage::Decode(const std::string& path, std::string& problem)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const ImageHeader header = ImageHeader::Read(bytes);
    // A file that could not be read arrives here as empty bytes and gets the same message.
    if (header.format == ImageHeader::Format::kUnknown) {
        problem = "is not a readable PNG or JPEG image";
        return cv::Mat();
    }
    // A known format whose size was not found has sides of 0 and is refused here too.
    if (!Decodable(header.width, header.height)) {
        problem = "is " + SizeText(static_cast<int>(header.width), static_cast<int>(header.height)) +
                  "; sides must be from 1 to " + std::to_string(kMaxDecodedSide);
        return cv::Mat();
    }
    if (!header.complete) {
        problem = std::string("is a truncated ") + ImageHeader::FormatName(header.format) + " image (it ends early)";
        return cv::Mat();
    }
    cv::Mat bgr = QuietOpenCv::Decode(bytes);
    if (bgr.empty()) {
        problem = "is not a readable PNG or JPEG image";
    }
    return bgr;
}

FrameImage FrameImage::FromBgr(const cv::Mat& bgr)
{
    FrameImage image;
    // The clone gives the frame its own pixels, so later changes to the caller's matrix cannot
    // make them differ from the NV21 bytes.
    image.bgr_ = bgr.clone();
    image.nv21_ = BgrToNv21(image.bgr_);
    return image;
}

size_t FrameImage::RawBytes(int width, int height)
{
    // One luma byte per pixel plus half as much chroma: 640x480 gives 460,800. The casts come
    // first so that the product is not computed in int.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

void FrameImage::ReadRaw(const std::string& path, const std::string& file, const std::string& field, int width,
                         int height, uint8_t* destination)
{
    const size_t expected = RawBytes(width, height);
    size_t held = RegularFileBytes(path);
    // Reading only on an exact match keeps the write within the destination. A folder or missing
    // file counts as 0 bytes and fails below.
    if (held == expected) {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(expected));
        // A read that stops short reports the bytes it did get, so the check below throws for it
        // as well.
        held = in ? expected : static_cast<size_t>(std::max<std::streamsize>(0, in.gcount()));
    }
    if (held != expected) {
        throw InputError(file, field,
                         path + " holds " + std::to_string(held) + " bytes; a " + SizeText(width, height) +
                             " 4:2:0 frame has " + std::to_string(expected));
    }
}

FrameImage FrameImage::Load(const std::string& path, const std::string& file, const std::string& field,
                            int expectedWidth, int expectedHeight)
{
    FrameImage image;
    if (IsRaw(path)) {
        // A raw file has no header, so its size can only come from the caller.
        if (expectedWidth <= 0 || expectedHeight <= 0) {
            throw InputError(file, field, "a raw 4:2:0 frame needs the bundle's width and height");
        }
        std::vector<uint8_t> bytes(RawBytes(expectedWidth, expectedHeight));
        ReadRaw(path, file, field, expectedWidth, expectedHeight, bytes.data());
        // The matrix only wraps the bytes, without a copy, so they may be moved away only after
        // the conversion. It has one row per luma row and half as many for chroma: 480 rows become
        // 720.
        cv::Mat yuv(expectedHeight * 3 / 2, expectedWidth, CV_8UC1, bytes.data());
        cv::cvtColor(yuv, image.bgr_, cv::COLOR_YUV2BGR_NV21);
        // The file's own bytes are kept as they are, not converted back from the pixels.
        image.nv21_ = std::move(bytes);
        return image;
    }
    if (IsFolder(path)) {
        throw InputError(file, field, path + " is a folder, not a PNG or JPEG image");
    }
    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.empty()) {
        throw InputError(file, field, path + " is not a readable PNG or JPEG image");
    }
    const ImageHeader header = ImageHeader::Read(bytes);
    if (header.format == ImageHeader::Format::kUnknown) {
        throw InputError(file, field, path + " is not a readable PNG or JPEG image");
    }
    // The announced size is checked before decoding, so a small file cannot cost gigabytes.
    // An odd side is cropped after decoding.
    if (!SidesFit(header.width, header.height)) {
        throw InputError(file, field,
                         path + " is " + SizeText(static_cast<int>(header.width), static_cast<int>(header.height)) +
                             "; sides must be from 2 to " + std::to_string(kMaxSide));
    }
    if (!header.complete) {
        throw InputError(file, field,
                         path + " is a truncated " + ImageHeader::FormatName(header.format) + " image (it ends early)");
    }
    // Refused before decoding when it cannot fit the capture either way round (the decoder
    // turns a JPEG as its orientation tag says).
    const int evenWidth = static_cast<int>(header.width) & ~1;
    const int evenHeight = static_cast<int>(header.height) & ~1;
    // With a 3000x4000 capture, a header of 4000x3000 passes here, because decoding may still turn
    // it; the check after decoding settles the matter.
    const bool fits = (evenWidth == expectedWidth && evenHeight == expectedHeight) ||
                      (evenWidth == expectedHeight && evenHeight == expectedWidth);
    if (expectedWidth > 0 && !fits) {
        throw InputError(file, field,
                         path + " is " + SizeText(evenWidth, evenHeight) + ", the capture is " +
                             SizeText(expectedWidth, expectedHeight));
    }
    cv::Mat bgr = QuietOpenCv::Decode(bytes);
    if (bgr.empty()) {
        throw InputError(file, field, path + " is not a readable PNG or JPEG image");
    }
    // Looks at the decoded sides, not the announced ones, since decoding may have swapped them.
    if (bgr.cols % 2 != 0 || bgr.rows % 2 != 0) {
        const cv::Mat even = EvenSides(bgr);
        image.cropNote_ = path + " is " + SizeText(bgr.cols, bgr.rows) + "; cropped to " +
                          SizeText(even.cols, even.rows) + " (4:2:0 needs even sides)";
        // The note above needs the old size, so the replacement comes last. The clone lets go of
        // the uncropped buffer, which a view would keep alive.
        bgr = even.clone();
    }
    // Catches an image that has the right sides but was not turned: 4000x3000 against a 3000x4000
    // capture passes the earlier check and fails here.
    if (expectedWidth > 0 && (bgr.cols != expectedWidth || bgr.rows != expectedHeight)) {
        throw InputError(file, field,
                         path + " is " + SizeText(bgr.cols, bgr.rows) + ", the capture is " +
                             SizeText(expectedWidth, expectedHeight));
    }
    image.bgr_ = bgr;
    image.nv21_ = BgrToNv21(bgr);
    return image;
}

}  // namespace ondrix_cli
