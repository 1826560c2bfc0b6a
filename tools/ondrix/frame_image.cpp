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
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsRawFile(const std::string& path)
{
    return EndsWith(path, ".nv21") || EndsWith(path, ".yuv");
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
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
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    const size_t lumaBytes = static_cast<size_t>(bgr.cols) * static_cast<size_t>(bgr.rows);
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
    return bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1));
}

bool FrameImage::IsComplete(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    static const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    static const uint8_t kPngEnd[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (bytes.size() >= 4 && std::equal(kPngSignature, kPngSignature + 4, bytes.begin())) {
        return bytes.size() >= 12 && std::search(bytes.end() - 12, bytes.end(), kPngEnd, kPngEnd + 8) != bytes.end();
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        // Some writers pad after the end marker; look for it near the end.
        const size_t tail = std::min<size_t>(bytes.size(), 64);
        for (size_t i = bytes.size() - tail; i + 1 < bytes.size(); ++i) {
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) {
                return true;
            }
        }
        return false;
    }
    return true;
}

cv::Mat FrameImage::Decode(const std::string& path, std::string& problem)
{
    cv::Mat bgr;
    try {
        bgr = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        bgr.release();
    }
    if (bgr.empty()) {
        problem = "is not a readable PNG or JPEG image";
    } else if (!IsComplete(path)) {
        problem = "is truncated: the image ends before its end marker";
        bgr.release();
    }
    return bgr;
}

FrameImage FrameImage::FromBgr(const cv::Mat& bgr)
{
    FrameImage image;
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
        const size_t expected = static_cast<size_t>(expectedWidth) * static_cast<size_t>(expectedHeight) * 3 / 2;
        if (bytes.size() != expected) {
            throw InputError(file, field,
                             path + " holds " + std::to_string(bytes.size()) + " bytes; a " +
                                 SizeText(expectedWidth, expectedHeight) + " 4:2:0 frame has " +
                                 std::to_string(expected));
        }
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
    if (bgr.cols % 2 != 0 || bgr.rows % 2 != 0) {
        const cv::Mat even = EvenSides(bgr);
        image.cropNote_ = path + " is " + SizeText(bgr.cols, bgr.rows) + "; cropped to " +
                          SizeText(even.cols, even.rows) + " (4:2:0 needs even sides)";
        bgr = even.clone();
    }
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
