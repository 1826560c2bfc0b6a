// The local detectors on real footage, against boxes measured by hand on the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "import/footage.h"
#include "local_detectors/box_answer_converter.h"
#include "local_detectors/local_detector_set.h"

namespace norvi {
namespace {

using local_detectors::LocalAnswers;
using local_detectors::LocalDetectorSet;

// Edges in pixels, in the order left, top, right, bottom, so that a hand-measured box can be
// written as a brace list: {222, 100, 258, 130} is 36 pixels wide and 30 high.
struct PixelBox {
    float left, top, right, bottom;
};

// Faces and objects both give their edges as fractions of the image, hence the template. The
// result is neither rounded nor clipped: left 0.4 in a photo 548 pixels wide becomes 219.2.
template <typename Description>
PixelBox InPixels(const Description& d, const cv::Mat& image)
{
    return {d.left * image.cols, d.top * image.rows, d.right * image.cols, d.bottom * image.rows};
}

float Overlap(const PixelBox& a, const PixelBox& b)  // intersection over union
{
    // Boxes that do not meet give a negative difference; without the clamp, two negative sides
    // would multiply to a positive overlap.
    const float w = std::max(0.0f, std::min(a.right, b.right) - std::max(a.left, b.left));
    const float h = std::max(0.0f, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    const float area = [](const PixelBox& r) { return (r.right - r.left) * (r.bottom - r.top); }(a) +
                       [](const PixelBox& r) { return (r.right - r.left) * (r.bottom - r.top); }(b);
    // The sum of both areas counts the intersection twice, so it comes off once. A 36 x 30 box
    // shifted sideways by 9 pixels keeps 27 x 30 = 810 of 2160 - 810 = 1350, which is 0.6. At
    // least one box needs an area, or this divides 0 by 0.
    return w * h / (area - w * h);
}

class LocalDetectorsFootageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest builds a new fixture for each test, so each test loads its own detectors. A failed
        // ASSERT in SetUp skips the test body.
        std::string error;
        ASSERT_TRUE(detectors_.Load(error)) << error;
    }
    LocalDetectorSet detectors_;
};

TEST_F(LocalDetectorsFootageTest, FindsTheFaceWhereItIsInARealPhoto)
{
    // messi5.jpg (548x342): one player, head turned to the right; the face from the brows
    // to the chin and cheek to cheek, measured by hand: x 222..258, y 100..130.
    const cv::Mat photo = cv::imread(ondrix_import_test::Footage("messi5.jpg"));
    // imread reports an unreadable file with an empty image, not an exception, so it is caught
    // here before the detectors see it.
    ASSERT_FALSE(photo.empty());
    const LocalAnswers answers = detectors_.Detect(photo);
    ASSERT_EQ(answers.faces.size(), 1u);
    const PixelBox found = InPixels(answers.faces[0], photo);
    EXPECT_GT(Overlap(found, {222, 100, 258, 130}), 0.6f)
        << found.left << " " << found.top << " " << found.right << " " << found.bottom;
    EXPECT_GE(answers.faces[0].score, 0.5f);
    EXPECT_GT(answers.faces[0].yaw, 10.0f) << "the head is turned towards the image's right";
    EXPECT_LT(answers.faces[0].eyeCloseScore, 0.5f);
}

TEST_F(LocalDetectorsFootageTest, FindsTheFourFacesOfATiledPortrait)
{
    // facereg.jpg: four portraits in a 2x2 grid of 100x100 tiles.
    const cv::Mat photo = cv::imread(ondrix_import_test::Footage("facereg.jpg"));
    ASSERT_FALSE(photo.empty());
    const LocalAnswers answers = detectors_.Detect(photo);
    ASSERT_EQ(answers.faces.size(), 4u);
    // One bit per tile: a face centred at (150, 50) sets bit 1, one at (50, 150) sets bit 2. Two
    // faces in the same tile leave another bit unset, which the count of four alone would not
    // show.
    int tiles = 0;
    for (const auto& face : answers.faces) {
        const float cx = (face.left + face.right) / 2 * photo.cols;
        const float cy = (face.top + face.bottom) / 2 * photo.rows;
        tiles |= 1 << ((cx >= 100 ? 1 : 0) + (cy >= 100 ? 2 : 0));
    }
    EXPECT_EQ(tiles, 0xF) << "one face per tile";
}

TEST_F(LocalDetectorsFootageTest, FindsThePedestriansOfTheVideoAsPersons)
{
    // vtest.avi frame 100, pedestrians measured by hand (768x576): the man in black at
    // x 348..382, y 198..275; the man on the right at 588..617, 150..235; the couple at
    // 492..543, 150..220.
    cv::VideoCapture video(ondrix_import_test::Footage("vtest.avi"));
    cv::Mat frame;
    // Frames are decoded in order from 0, so after 101 reads the Mat holds frame 100, the one that
    // was measured.
    for (int i = 0; i <= 100; ++i) {
        ASSERT_TRUE(video.read(frame));
    }
    const LocalAnswers answers = detectors_.Detect(frame);
    const std::vector<PixelBox> pedestrians = {{348, 198, 382, 275}, {588, 150, 617, 235}, {492, 150, 543, 220}};
    for (const PixelBox& pedestrian : pedestrians) {
        // The best person box counts for each pedestrian; further boxes and other labels do not
        // fail the test.
        float best = 0.0f;
        for (const auto& object : answers.objects) {
            if (object.label == local_detectors::kPersonLabel) {
                best = std::max(best, Overlap(InPixels(object, frame), pedestrian));
            }
        }
        EXPECT_GT(best, 0.3f) << "pedestrian at x " << pedestrian.left << ".." << pedestrian.right;
    }
    EXPECT_TRUE(answers.faces.empty()) << "the faces are far smaller than the detector's window";
}

TEST_F(LocalDetectorsFootageTest, ParallelFramesGiveWhatOneFrameAtATimeGives)
{
    cv::VideoCapture video(ondrix_import_test::Footage("vtest.avi"));
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    while (frames.size() < 3 && video.read(frame)) {
        // Copying a Mat shares its pixels, and read() may reuse the buffer, so each stored frame
        // needs its own clone.
        frames.push_back(frame.clone());
    }
    frames.push_back(cv::imread(ondrix_import_test::Footage("facereg.jpg")));
    // A plain counter: the count is reliable only while the callbacks do not overlap.
    size_t progress = 0;
    const auto parallel = detectors_.DetectFrames(frames, [&progress]() { ++progress; });
    ASSERT_EQ(parallel.size(), frames.size());
    EXPECT_EQ(progress, frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const LocalAnswers single = detectors_.Detect(frames[i]);
        ASSERT_EQ(parallel[i].objects.size(), single.objects.size()) << i;
        for (size_t k = 0; k < single.objects.size(); ++k) {
            // Compares the raw bytes of the whole object, so there is no tolerance in any field.
            // The faces below are sampled by their left edge and one landmark, also exactly.
            EXPECT_EQ(std::memcmp(&parallel[i].objects[k], &single.objects[k], sizeof(single.objects[k])), 0) << i;
        }
        ASSERT_EQ(parallel[i].faces.size(), single.faces.size()) << i;
        for (size_t k = 0; k < single.faces.size(); ++k) {
            EXPECT_EQ(parallel[i].faces[k].left, single.faces[k].left) << i;
            EXPECT_EQ(parallel[i].faces[k].landmarks[65].x, single.faces[k].landmarks[65].x) << i;
        }
    }
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

TEST_F(LocalDetectorsFootageTest, FindsNoCatFacesInPicturesOfPeople)
{
    // The first frames of the pedestrian video hold road markings that the Haar cascade
    // alone takes for a cat face in every frame.
    std::vector<cv::Mat> frames;
    cv::VideoCapture video(ondrix_import_test::Footage("vtest.avi"));
    cv::Mat frame;
    while (frames.size() < 4 && video.read(frame)) {
        frames.push_back(frame.clone());
    }
    for (const std::string name : {"messi5.jpg", "facereg.jpg", "basketball1.png"}) {
        frames.push_back(cv::imread(ondrix_import_test::Footage(name)));
    }
    const auto found = detectors_.DetectFrames(frames, nullptr);
    for (size_t i = 0; i < found.size(); ++i) {
        // Indices 0 to 3 are video frames when four could be read; 4, 5 and 6 are then the photos
        // in the order listed above.
        EXPECT_TRUE(found[i].petFaces.empty()) << "picture " << i;
        for (const auto& object : found[i].objects) {
            EXPECT_NE(object.label, local_detectors::kCatLabel) << "picture " << i;
        }
    }
}

}  // namespace
}  // namespace norvi
