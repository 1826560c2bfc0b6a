// The local detectors on real footage, against boxes measured by hand on the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "import/footage.h"
#include "local_detectors/box_answer_converter.h"
#include "local_detectors/local_detector_set.h"
#include "local_detectors/object_finder.h"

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

namespace norvi {
namespace {

std::vector<PixelBox> PersonBoxes(const LocalAnswers& answers, const cv::Mat& image)
{
    std::vector<PixelBox> boxes;
    for (const auto& object : answers.objects) {
        if (object.label == local_detectors::kPersonLabel) {
            boxes.push_back(InPixels(object, image));
        }
    }
    return boxes;
}

bool IsPet(int32_t label)
{
    return label == local_detectors::kCatLabel || label == local_detectors::kDogLabel;
}

struct PeoplePhoto {
    const char* name;
    std::vector<PixelBox> people;  // measured by hand, in pixels of the photo
};

TEST_F(LocalDetectorsFootageTest, FindsEveryPersonOfThePhotosAndNoOneElse)
{
    const std::vector<PeoplePhoto> photos = {
        {"messi5.jpg", {{68, 62, 458, 335}}},                            // from the raised hand to the boot
        {"basketball1.png", {{35, 80, 178, 480}, {435, 20, 640, 480}}},  // the two players
        {"astronaut.png", {{20, 15, 365, 512}}},                         // without the helmet she holds
        {"camera.png", {{0, 65, 330, 512}}},                             // the cameraman, to his hand on the camera
        // Pictures without anybody: a kitten, a cat, a rocket, a cup of coffee, a horse.
        {"cat_det.jpg", {}},
        {"chelsea.png", {}},
        {"rocket.jpg", {}},
        {"coffee.png", {}},
        {"horse.png", {}},
    };
    for (const PeoplePhoto& photo : photos) {
        const cv::Mat image = cv::imread(ondrix_import_test::Footage(photo.name));
        ASSERT_FALSE(image.empty()) << photo.name;
        const LocalAnswers answers = detectors_.Detect(image);
        const std::vector<PixelBox> found = PersonBoxes(answers, image);
        EXPECT_EQ(found.size(), photo.people.size()) << photo.name;
        EXPECT_EQ(answers.persons.size(), found.size()) << photo.name << ": one pose per person box";
        for (const PixelBox& person : photo.people) {
            float best = 0.0f;
            for (const PixelBox& box : found) {
                best = std::max(best, Overlap(box, person));
            }
            EXPECT_GT(best, 0.7f) << photo.name << ": person at x " << person.left << ".." << person.right;
        }
    }
}

TEST_F(LocalDetectorsFootageTest, FindsTheCatsAsPetsWithAFaceInTheirBox)
{
    // cat_det.jpg: a kitten filling the picture, measured x 45..375, y 0..400; chelsea.png:
    // a cat lying across the picture, x 0..420, y 10..300 (the detector takes her for a dog).
    const std::vector<std::pair<std::string, PixelBox>> cats = {{"cat_det.jpg", {45, 0, 375, 400}},
                                                                {"chelsea.png", {0, 10, 420, 300}}};
    for (const auto& cat : cats) {
        const cv::Mat image = cv::imread(ondrix_import_test::Footage(cat.first));
        const LocalAnswers answers = detectors_.Detect(image);
        ASSERT_EQ(answers.objects.size(), 1u) << cat.first;
        EXPECT_TRUE(IsPet(answers.objects[0].label)) << cat.first << " label " << answers.objects[0].label;
        EXPECT_GT(Overlap(InPixels(answers.objects[0], image), cat.second), 0.7f) << cat.first;
        ASSERT_EQ(answers.petFaces.size(), 1u) << cat.first;
        const PixelBox face = InPixels(answers.petFaces[0], image);
        const PixelBox body = InPixels(answers.objects[0], image);
        EXPECT_GE(face.left, body.left) << cat.first;
        EXPECT_LE(face.right, body.right) << cat.first;
        EXPECT_FLOAT_EQ(face.top, body.top) << cat.first << ": the face is taken in the body's upper half";
        EXPECT_LT(face.bottom, body.bottom) << cat.first;
        EXPECT_TRUE(answers.faces.empty()) << cat.first << ": no human face";
    }
}

TEST_F(LocalDetectorsFootageTest, KeyPointsOfTheFootballerLieOnHisBody)
{
    // messi5.jpg, measured by hand: the face x 222..258, y 100..130; his right hand raised at
    // the image's left (about 75, 95), his left hand at about (360, 160); shoulders between
    // y 105 and 160, hips between 180 and 270, both feet below 250.
    const cv::Mat image = cv::imread(ondrix_import_test::Footage("messi5.jpg"));
    const LocalAnswers answers = detectors_.Detect(image);
    ASSERT_EQ(answers.persons.size(), 1u);
    const auto& points = answers.persons[0].points;
    auto px = [&image](const model_services::PoseKeyPoint& p) {
        return cv::Point2f(p.x * image.cols, p.y * image.rows);
    };
    for (int slot = 0; slot < 14; ++slot) {
        EXPECT_GT(points[static_cast<size_t>(slot)].x, 0.0f) << "slot " << slot << " found";
    }
    const cv::Point2f head = px(points[12]);
    EXPECT_TRUE(head.x >= 222 && head.x <= 258 && head.y >= 100 && head.y <= 130) << head;
    EXPECT_LT(cv::norm(px(points[2]) - cv::Point2f(75, 95)), 40.0) << "right wrist " << px(points[2]);
    EXPECT_LT(cv::norm(px(points[5]) - cv::Point2f(360, 160)), 40.0) << "left wrist " << px(points[5]);
    for (int slot : {0, 3}) {
        EXPECT_TRUE(px(points[slot]).y > 105 && px(points[slot]).y < 160) << "shoulder " << px(points[slot]);
    }
    for (int slot : {6, 9}) {
        EXPECT_TRUE(px(points[slot]).y > 180 && px(points[slot]).y < 270) << "hip " << px(points[slot]);
    }
    for (int slot : {8, 11}) {
        EXPECT_GT(px(points[slot]).y, 250) << "ankle " << px(points[slot]);
    }
    const cv::Point2f neck = px(points[13]);
    EXPECT_GT(neck.y, head.y);
}

TEST_F(LocalDetectorsFootageTest, PersonBoxesWithoutABodyAreDropped)
{
    // In messi5.jpg the object detector also reports two "persons" at the left edge, in the
    // blurred stands (x 0..55), where no body is to be seen: MoveNet's key points there are
    // too weak (mean score about 0.1), and only the footballer stays.
    const cv::Mat image = cv::imread(ondrix_import_test::Footage("messi5.jpg"));
    const local_detectors::WorkingFrame frame = local_detectors::LocalFrameAnalyser::Prepare(image);
    const local_detectors::ObjectFinder finder(detectors_.NeuralModelsOf().objects);
    size_t atTheEdge = 0;
    for (const auto& found : finder.Find(frame.bgr)) {
        const bool edge = found.cocoClass == local_detectors::kCocoPerson && found.box.br().x / frame.scale < 60.0f;
        atTheEdge += edge ? 1 : 0;
    }
    EXPECT_EQ(atTheEdge, 2u) << "the object detector's own candidates";
    const std::vector<PixelBox> kept = PersonBoxes(detectors_.Detect(image), image);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_GT(kept[0].left, 60.0f);
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

// The share of the 23 landmarks the library checks that score at least 0.6, cut down to a
// tenth, as the library measures a face's visibility; below 0.8 it counts as occluded.
float Visibility(const model_services::FaceDescription& face)
{
    const int checked[] = {65,  84,  121, 127, 136, 142, 68, 74, 87, 93, 104, 105,
                           115, 120, 33,  41,  57,  49,  23, 9,  27, 6,  0};
    int visible = 0;
    for (int k : checked) {
        visible += face.landmarkScores[static_cast<size_t>(k)] >= 0.6f ? 1 : 0;
    }
    return static_cast<float>(static_cast<int>(static_cast<float>(visible) / 23.0f / 0.1f)) * 0.1f;
}

struct DamageCase {
    const char* what;
    const char* photo;
    cv::Rect2f face;  // measured by hand, pixels
    bool visible;
    std::function<void(cv::Mat&, const cv::Rect2f&)> damage;
};

// Damage of the whole picture, as a camera would take it: sensor noise, coarse compression,
// too little or too much light.
void AddNoise(cv::Mat& image, const cv::Rect2f&)
{
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 10.0);
    for (auto it = image.begin<cv::Vec3b>(); it != image.end<cv::Vec3b>(); ++it) {
        for (int c = 0; c < 3; ++c) {
            (*it)[c] = cv::saturate_cast<uchar>((*it)[c] + gauss(random));
        }
    }
}

void Compress(cv::Mat& image, const cv::Rect2f&)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, 15});
    image = cv::imdecode(bytes, cv::IMREAD_COLOR);
}

void Darken(cv::Mat& image, const cv::Rect2f&)
{
    image.convertTo(image, -1, 0.4);
}

void Overexpose(cv::Mat& image, const cv::Rect2f&)
{
    image.convertTo(image, -1, 1.9, 15.0);
}

TEST_F(LocalDetectorsFootageTest, FaceVisibilityFollowsWhatThePictureShows)
{
    auto none = [](cv::Mat&, const cv::Rect2f&) {};
    auto blur = [](cv::Mat& image, const cv::Rect2f&) { cv::GaussianBlur(image, image, cv::Size(), 3.0); };
    // The basketball player's face is small: a lighter blur hides it from the eye, a heavier
    // one from the detector as well.
    auto lightBlur = [](cv::Mat& image, const cv::Rect2f&) { cv::GaussianBlur(image, image, cv::Size(), 1.5); };
    // A grey bar over the mouth and the chin, as a hand or a scarf would cover them.
    auto bar = [](cv::Mat& image, const cv::Rect2f& face) {
        image(cv::Rect2f(face.x, face.y + 0.62f * face.height, face.width, 0.5f * face.height) &
              cv::Rect2f(0, 0, image.cols, image.rows))
            .setTo(cv::Scalar::all(128));
    };
    // The faces are those of the quality benchmark's main set (basketball1.png, messi5.jpg)
    // or of no set (facereg.jpg), never of its held-out set, except the cover: on faces as
    // small as the main set's test photos show, the bar leaves too few landmarks covered to
    // tell (the basketball player's reads 0.8 visible) and a larger one hides the face from
    // the detector, so the cover is shown on the astronaut's large face.
    const std::vector<DamageCase> cases = {
        {"sharp", "basketball1.png", {74, 94, 36, 41}, true, none},
        {"sharp", "messi5.jpg", {222, 100, 36, 30}, true, none},
        {"sharp", "facereg.jpg", {0, 0, 200, 200}, true, none},
        {"blurred", "basketball1.png", {74, 94, 36, 41}, false, lightBlur},
        {"blurred", "facereg.jpg", {0, 0, 200, 200}, false, blur},
        {"covered", "astronaut.png", {165, 65, 105, 115}, false, bar},
        {"noisy", "basketball1.png", {74, 94, 36, 41}, false, AddNoise},
        {"noisy", "messi5.jpg", {222, 100, 36, 30}, false, AddNoise},
        {"compressed", "basketball1.png", {74, 94, 36, 41}, false, Compress},
        {"compressed", "messi5.jpg", {222, 100, 36, 30}, false, Compress},
        {"dark", "basketball1.png", {74, 94, 36, 41}, false, Darken},
        {"dark", "messi5.jpg", {222, 100, 36, 30}, false, Darken},
        {"over-exposed", "messi5.jpg", {222, 100, 36, 30}, false, Overexpose},
    };
    for (const DamageCase& c : cases) {
        cv::Mat image = cv::imread(ondrix_import_test::Footage(c.photo));
        c.damage(image, c.face);
        const LocalAnswers answers = detectors_.Detect(image);
        ASSERT_FALSE(answers.faces.empty()) << c.what << " " << c.photo << ": the detector still finds the face";
        for (const auto& face : answers.faces) {
            EXPECT_EQ(Visibility(face) >= 0.8f, c.visible) << c.what << " " << c.photo << ": " << Visibility(face);
        }
    }
}

TEST_F(LocalDetectorsFootageTest, KeyPointsFadeWhereThePictureHidesTheBody)
{
    // messi5.jpg: the footballer's 14 key points are all found in the photo as it is; in the
    // same photo blurred, noisy, compressed, dark or over-exposed he is still a person, but
    // the picture no longer shows his joints well enough for the pose service to report them.
    const cv::Mat photo = cv::imread(ondrix_import_test::Footage("messi5.jpg"));
    auto defocus = [](cv::Mat& image, const cv::Rect2f&) { cv::GaussianBlur(image, image, cv::Size(), 2.5); };
    const std::vector<std::pair<std::string, std::function<void(cv::Mat&, const cv::Rect2f&)>>> damages = {
        {"blurred", defocus}, {"noisy", AddNoise},          {"compressed", Compress},
        {"dark", Darken},     {"over-exposed", Overexpose},
    };
    // The footballer is the widest person (over-exposed, the stands may show another).
    auto found = [](const LocalAnswers& answers, const cv::Mat& image) {
        const std::vector<PixelBox> boxes = PersonBoxes(answers, image);
        size_t widest = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].right - boxes[i].left > boxes[widest].right - boxes[widest].left) {
                widest = i;
            }
        }
        int points = 0;
        for (const auto& point : answers.persons.at(widest).points) {
            points += point.x > 0.0f ? 1 : 0;
        }
        return points;
    };
    const LocalAnswers sharp = detectors_.Detect(photo);
    ASSERT_EQ(sharp.persons.size(), 1u);
    EXPECT_EQ(found(sharp, photo), 14);
    for (const auto& damage : damages) {
        cv::Mat image = photo.clone();
        damage.second(image, {});
        const LocalAnswers answers = detectors_.Detect(image);
        ASSERT_FALSE(answers.persons.empty()) << damage.first << ": still a person";
        ASSERT_EQ(answers.persons.size(), PersonBoxes(answers, image).size()) << damage.first;
        EXPECT_EQ(found(answers, image), 0) << damage.first;
    }
}

TEST_F(LocalDetectorsFootageTest, LandmarksCutOffByThePictureEdgeAreNotVisible)
{
    // The basketball player's face (x 74..110) cut at x 102: the detector still finds it, and
    // puts the landmarks of his left cheek and jaw past the edge, where nothing can be seen.
    const cv::Mat image = cv::imread(ondrix_import_test::Footage("basketball1.png"))(cv::Rect(0, 0, 102, 480)).clone();
    const LocalAnswers answers = detectors_.Detect(image);
    ASSERT_EQ(answers.faces.size(), 1u);
    const auto& face = answers.faces[0];
    size_t beyond = 0;
    for (size_t k = 0; k < face.landmarks.size(); ++k) {
        if (face.landmarks[k].x >= 1.0f) {  // normalised and held at the edge
            ++beyond;
            EXPECT_EQ(face.landmarkScores[k], 0.0f) << "slot " << k;
        }
    }
    EXPECT_GT(beyond, 0u);
    EXPECT_GE(face.landmarkScores[65], 0.6f) << "the eye inside the picture stays visible";
}

}  // namespace
}  // namespace norvi
