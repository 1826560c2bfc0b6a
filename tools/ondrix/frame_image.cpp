/*
 * Turns an image file into the two forms the tool uses, BGR pixels and NV21 bytes, and turns bad
 * input into an InputError naming the file and field. Load takes one of two paths: a raw file is
 * checked by its byte count and converted to BGR, while any other file goes through Decode, is
 * cropped to even sides and converted to NV21. Decode first looks for the PNG or JPEG end marker,
 * so that a cut-off file gets its own message.
 */
#include "ondrix/frame_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ondrix/input_error.h"

namespace ondrix_cli {
namespace {

constexpr int kMaxSide = 8192;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsRawFile(const std::string& path)
{
    // The match is case-sensitive, and both endings are read with the same NV21 chroma order.
    return EndsWith(path, ".nv21") || EndsWith(path, ".yuv");
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened looks like an empty one. Load then reports 0 bytes for a raw
    // frame, or an unreadable image when the decoder finds nothing.
    if (!in) {
        return {};
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::vector<uint8_t> FrameImage::BgrToNv21(const cv::Mat& bgr)
{
    // OpenCV writes planar I420 (Y, then the U plane, then the V plane); NV21 keeps the Y
    // plane and interleaves V and U.
    cv::Mat i420;
    // The conversion needs even sides, which Load ensures by cropping first.
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    const size_t lumaBytes = static_cast<size_t>(bgr.cols) * static_cast<size_t>(bgr.rows);
    // Each 2x2 block of pixels shares one U and one V. A 4x2 image has 8 luma bytes and 2 bytes in
    // each chroma plane, 12 in all.
    const size_t chromaBytes = lumaBytes / 4;
    std::vector<uint8_t> nv21(lumaBytes + 2 * chromaBytes);
    const uint8_t* planes = i420.ptr<uint8_t>(0);
    std::copy(planes, planes + lumaBytes, nv21.begin());
    const uint8_t* u = planes + lumaBytes;
    const uint8_t* v = u + chromaBytes;
    for (size_t i = 0; i < chromaBytes; ++i) {
        nv21[lumaBytes + 2 * i] = v[i];
        nv21[lumaBytes + 2 * i + 1] = u[i];
    }
    return nv21;
}

cv::Mat FrameImage::EvenSides(const cv::Mat& bgr)
{
    // Clearing the lowest bit rounds down to even: 641 becomes 640. The result is a view into the
    // pixels of `bgr`, not a copy.
    return bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1));
}

bool FrameImage::IsComplete(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    static const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin())) {
        return PngHasEnd(bytes);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return JpegHasEnd(bytes);
    }
    // Other formats, and files too short to recognise, pass here and are left to the decoder to
    // judge.
    return true;
}

bool FrameImage::PngHasEnd(const std::vector<uint8_t>& bytes)
{
    // Chunks: 4-byte big-endian length, 4-byte type, data, 4-byte checksum; the last is IEND.
    size_t at = 8;
    // 12 is the size of a chunk without data: length, type and checksum. This condition also keeps
    // the subtraction below from wrapping around.
    while (at + 12 <= bytes.size()) {
        const size_t length = (static_cast<size_t>(bytes[at]) << 24) | (static_cast<size_t>(bytes[at + 1]) << 16) |
                              (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (std::equal(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8, "IEND")) {
            return true;
        }
        if (length > bytes.size() - at - 12) {
            return false;
        }
        // An IHDR chunk with 13 bytes of data moves the position from 8 to 33, the start of the
        // next chunk.
        at += 12 + length;
    }
    return false;
}

bool FrameImage::JpegHasEnd(const std::vector<uint8_t>& bytes)
{
    // Segments with a length run up to the first scan; the end marker follows the coded data,
    // in which a 0xFF byte is followed by 0x00 or a restart marker. Data after the end marker
    // (the video of a motion photo) does not matter; a thumbnail's end marker sits inside a
    // segment before the scan and is skipped with it.
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) {
            return false;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 ends at 20. A length that runs past the end of the file makes both loops stop, and
        // the file counts as cut off.
        at += 2 + length;
        if (marker == 0xDA) {
            break;
        }
    }
    for (; at + 1 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xD9) {
            return true;
        }
    }
    return false;
}

cv::Mat FrameImage::Decode(const std::string& path, std::string& problem)
{
    // Checked first: the decoders refuse some cut-off files with no word of why.
    if (!IsComplete(path)) {
        problem = "is truncated: the image ends before its end marker";
        return cv::Mat();
    }
    cv::Mat bgr;
    try {
        bgr = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // A decoder that throws is treated like one that returns no image, so both get the message
        // below.
        bgr.release();
    }
    if (bgr.empty()) {
        problem = "is not a readable PNG or JPEG image";
    }
    return bgr;
}

FrameImage FrameImage::FromBgr(const cv::Mat& bgr)
{
    FrameImage image;
    // The clone keeps the image independent of later changes to the caller's pixels.
    image.bgr_ = bgr.clone();
    image.nv21_ = BgrToNv21(image.bgr_);
    return image;
}

FrameImage FrameImage::Load(const std::string& path, const std::string& file, const std::string& field,
                            int expectedWidth, int expectedHeight)
{
    FrameImage image;
    if (IsRawFile(path)) {
        if (expectedWidth <= 0 || expectedHeight <= 0) {
            throw InputError(file, field, "a raw 4:2:0 frame needs the bundle's width and height");
        }
        std::vector<uint8_t> bytes = ReadBytes(path);
        // One byte of luma and half a byte of chroma per pixel: 640x480 needs 460800 bytes.
        const size_t expected = static_cast<size_t>(expectedWidth) * static_cast<size_t>(expectedHeight) * 3 / 2;
        if (bytes.size() != expected) {
            throw InputError(file, field,
                             path + " holds " + std::to_string(bytes.size()) + " bytes; a " +
                                 SizeText(expectedWidth, expectedHeight) + " 4:2:0 frame has " +
                                 std::to_string(expected));
        }
        // This matrix only wraps `bytes`, so the conversion has to come before the vector is moved
        // away.
        cv::Mat yuv(expectedHeight * 3 / 2, expectedWidth, CV_8UC1, bytes.data());
        cv::cvtColor(yuv, image.bgr_, cv::COLOR_YUV2BGR_NV21);
        image.nv21_ = std::move(bytes);
        return image;
    }
    std::string problem;
    cv::Mat bgr = Decode(path, problem);
    if (!problem.empty()) {
        throw InputError(file, field, path + " " + problem);
    }
    if (bgr.cols > kMaxSide || bgr.rows > kMaxSide || bgr.cols < 2 || bgr.rows < 2) {
        throw InputError(file, field,
                         path + " is " + SizeText(bgr.cols, bgr.rows) + "; sides must be from 2 to " +
                             std::to_string(kMaxSide));
    }
    // Cropping comes before the comparison with the expected size, so a 1281x721 image still fits
    // a 1280x720 capture.
    if (bgr.cols % 2 != 0 || bgr.rows % 2 != 0) {
        const cv::Mat even = EvenSides(bgr);
        image.cropNote_ = path + " is " + SizeText(bgr.cols, bgr.rows) + "; cropped to " +
                          SizeText(even.cols, even.rows) + " (4:2:0 needs even sides)";
        // The clone gives the cropped image rows of its own and lets the larger buffer go.
        bgr = even.clone();
    }
    // An expected width of 0 means that no size is set yet, and any size within the limits is
    // accepted.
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
