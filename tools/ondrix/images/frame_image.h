// A frame or photo as the host hands it to the library: 4:2:0 bytes (luma plane, then
// interleaved V and U at half resolution) and, for photos and reports, the 3-byte
// blue-green-red pixels.
#ifndef ONDRIX_TOOLS_FRAME_IMAGE_H
#define ONDRIX_TOOLS_FRAME_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace ondrix_cli {

class FrameImage {
public:
    // The largest side of a frame or photo the tool hands to the library.
    static constexpr int kMaxSide = 8192;
    // Footage to import may be larger; it is scaled down after decoding.
    static constexpr int kMaxDecodedSide = 4 * kMaxSide;

    // Reads a PNG or JPEG file, or a raw 4:2:0 file (".nv21" or ".yuv") of the expected
    // size. An odd side is cropped by its last column or row, since the 4:2:0 layout needs
    // even sides (CropNote tells). Throws InputError naming `file` and `field` when the
    // image is unreadable, truncated, or (when expectedWidth/Height are non-zero) of another
    // size once cropped.
    static FrameImage Load(const std::string& path, const std::string& file, const std::string& field,
                           int expectedWidth, int expectedHeight);
    static FrameImage FromBgr(const cv::Mat& bgr);
    // Reads a raw 4:2:0 file of width x height pixels straight into `destination`
    // (RawBytes(width, height) bytes), with no other copy and no conversion; throws
    // InputError as Load does when the file holds another number of bytes.
    static void ReadRaw(const std::string& path, const std::string& file, const std::string& field, int width,
                        int height, uint8_t* destination);
    static size_t RawBytes(int width, int height);

    int Width() const { return bgr_.cols; }
    int Height() const { return bgr_.rows; }
    const std::vector<uint8_t>& Nv21() const { return nv21_; }
    const cv::Mat& Bgr() const { return bgr_; }

    // A copy `width` pixels wide, for contact sheets.
    cv::Mat Thumbnail(int width) const;

    static std::vector<uint8_t> BgrToNv21(const cv::Mat& bgr);
    // Whether the file is a raw 4:2:0 frame (".nv21" or ".yuv"), whose size the bundle gives.
    static bool IsRaw(const std::string& path);
    // Whether a frame of that size can be handed over (sides from 2 to kMaxSide).
    static bool SidesFit(int64_t width, int64_t height);
    // Whether footage of that size is decoded at all (sides from 1 to kMaxDecodedSide).
    static bool Decodable(int64_t width, int64_t height);
    // The image with odd sides cropped to even ones (a view, no copy).
    static cv::Mat EvenSides(const cv::Mat& bgr);
    // A PNG or JPEG file decoded after its header was checked (announced size, whole file);
    // empty with `problem` saying why ("is not a readable ...", "is a truncated ...").
    static cv::Mat Decode(const std::string& path, std::string& problem);

    // "" or what was cropped, e.g. "a.jpg is 1427x893; cropped to 1426x892 (4:2:0 needs even sides)".
    const std::string& CropNote() const { return cropNote_; }

private:
    cv::Mat bgr_;
    std::vector<uint8_t> nv21_;
    std::string cropNote_;
};

}  // namespace ondrix_cli

#endif
