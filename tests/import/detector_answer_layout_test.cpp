// What the local detectors find, converted into the services' answers and written with
// the services' encoders: the bytes at the offsets the library reads, spelled out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "local_detectors/box_answer_converter.h"
#include "local_detectors/face_answer_converter.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_location_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using local_detectors::BoxAnswerConverter;
using local_detectors::DetectedFace;
using local_detectors::FaceAnswerConverter;
using Bytes = std::vector<uint8_t>;

// Both sides are powers of two, so the fractions the converter yields are exact binary floats
// whose bytes can be written by hand: 32 / 256 is 0.125, bytes 00 00 00 3E. The sides differ so
// that dividing by the wrong one shows: x 64 gives 0.25, but divided by 128 it would give 0.5.
constexpr int kFrameWidth = 256;
constexpr int kFrameHeight = 128;

// A frontal face in a 256x128 image: eyes centred at (64, 32) and (128, 32), 16 pixels
// wide and 4 open; mouth corners 64 apart at y 96; nose tip halfway between the jaw sides.
DetectedFace HandMadeFace()
{
    DetectedFace face;
    face.box = cv::Rect2f(32.0f, 16.0f, 128.0f, 96.0f);
    // The confidence is a margin around the detector's threshold, not a probability; 0 is expected
    // to come out as score 0.5.
    face.confidence = 0.0f;
    // Landmarks not set further down stay at the box's centre: 32 + 128 / 2 = 96 and 16 + 96 / 2 =
    // 64. A field wrongly taken from one of them reads 0.375 or 0.5.
    for (auto& point : face.landmarks) {
        point = cv::Point2f(96.0f, 64.0f);
    }
    // Offsets from the eye's centre, in contour order: corner, two upper lid points, other corner,
    // two lower lid points. Image y grows downwards, so the upper lid has the negative offsets.
    // The lids are 4 apart and the corners 16, which gives the aspect ratio 4 / 16 = 0.25 of an
    // open eye.
    const float eye[6][2] = {{-8, 0}, {-4, -2}, {4, -2}, {8, 0}, {4, 2}, {-4, 2}};
    for (int k = 0; k < 6; ++k) {
        face.landmarks[36 + k] = cv::Point2f(64.0f + eye[k][0], 32.0f + eye[k][1]);
        face.landmarks[42 + k] = cv::Point2f(128.0f + eye[k][0], 32.0f + eye[k][1]);
    }
    // The jaw sides at x 32 and 160 have their middle at 96, where landmark 30, the nose tip, is
    // put; that is what makes the expected yaw 0.
    face.landmarks[0] = cv::Point2f(32.0f, 64.0f);
    face.landmarks[16] = cv::Point2f(160.0f, 64.0f);
    face.landmarks[30] = cv::Point2f(96.0f, 64.0f);
    face.landmarks[48] = cv::Point2f(64.0f, 96.0f);
    face.landmarks[54] = cv::Point2f(128.0f, 96.0f);
    face.landmarks[62] = cv::Point2f(96.0f, 92.0f);
    face.landmarks[66] = cv::Point2f(96.0f, 100.0f);
    return face;
}

// Gives the four bytes of one field. Nothing checks the range, so offset + 4 must stay within the
// vector.
Bytes BytesAt(const Bytes& bytes, size_t offset)
{
    return Bytes(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset) + 4);
}

// Copies the tensor's content out as raw bytes, so the tests compare what was written and not what
// a matching decoder would make of it.
Bytes Encoded(const std::shared_ptr<AINeuralNetworkIonBuffer>& tensor)
{
    const auto* data = static_cast<const uint8_t*>(tensor->GetBuffer());
    return Bytes(data, data + tensor->GetSize());
}

TEST(DetectorAnswerLayoutTest, FaceFieldsLandAtTheOffsetsTheLibraryReads)
{
    const auto description = FaceAnswerConverter::Convert(HandMadeFace(), kFrameWidth, kFrameHeight);
    // 0xEE occurs in none of the expected bytes below, so a field still holding it after encoding
    // fails its comparison, including the fields expected to be zero.
    auto output = testing::MakeTensor(model_services::kFaceStoryAnswerBytes, 1, 1, 1,
                                      model_services::kFaceStoryAnswerBytes, 0xEE);
    ASSERT_EQ(model_services::EncodeFaceStoryAnswer({description}, {output}), 0);
    const Bytes bytes = Encoded(output);
    // Offsets within the record count from here. Landmark k has x at 28 + 8 * k and y four bytes
    // later, so landmark 65 has its x at 4 + 28 + 520 = 552 in the buffer. The landmark scores
    // start at 1188, which leaves room for (1188 - 28) / 8 = 145 points, and take 4 bytes each.
    const size_t record = 4;  // after the face count
    struct Expected {
        const char* what;
        size_t offset;
        Bytes bytes;  // little-endian float
    };
    const std::vector<Expected> expected = {
        {"face count 1", 0, {0x01, 0x00, 0x00, 0x00}},
        {"score 0.5 at the detector's threshold", record + 4, {0x00, 0x00, 0x00, 0x3F}},
        {"left 32/256 = 0.125", record + 8, {0x00, 0x00, 0x00, 0x3E}},
        {"top 16/128 = 0.125", record + 12, {0x00, 0x00, 0x00, 0x3E}},
        {"right 160/256 = 0.625", record + 16, {0x00, 0x00, 0x20, 0x3F}},
        {"bottom 112/128 = 0.875", record + 20, {0x00, 0x00, 0x60, 0x3F}},
        {"landmark 65 x: left eye centre 64/256", record + 28 + 8 * 65, {0x00, 0x00, 0x80, 0x3E}},
        {"landmark 65 y: 32/128", record + 32 + 8 * 65, {0x00, 0x00, 0x80, 0x3E}},
        {"landmark 84 x: right eye centre 128/256", record + 28 + 8 * 84, {0x00, 0x00, 0x00, 0x3F}},
        {"landmark 68 y: upper lid 30/128", record + 32 + 8 * 68, {0x00, 0x00, 0x70, 0x3E}},
        {"landmark 74 y: lower lid 34/128", record + 32 + 8 * 74, {0x00, 0x00, 0x88, 0x3E}},
        {"landmark 121 x: mouth corner 64/256", record + 28 + 8 * 121, {0x00, 0x00, 0x80, 0x3E}},
        {"landmark 127 x: mouth corner 128/256", record + 28 + 8 * 127, {0x00, 0x00, 0x00, 0x3F}},
        {"landmark 136 y: inner upper lip 92/128", record + 32 + 8 * 136, {0x00, 0x00, 0x38, 0x3F}},
        {"landmark 142 y: inner lower lip 100/128", record + 32 + 8 * 142, {0x00, 0x00, 0x48, 0x3F}},
        {"landmark score 65: 0.9", record + 1188 + 4 * 65, {0x66, 0x66, 0x66, 0x3F}},
        {"landmark score 1: not filled", record + 1188 + 4 * 1, {0x00, 0x00, 0x00, 0x00}},
        {"yaw 0: nose centred", record + 1772, {0x00, 0x00, 0x00, 0x00}},
        {"age 30: neutral", record + 1808, {0x00, 0x00, 0xF0, 0x41}},
        {"eyes open: eye aspect ratio 0.25", record + 1836, {0x00, 0x00, 0x00, 0x00}},
        {"no surprise", record + 1840, {0x00, 0x00, 0x00, 0x00}},
        {"no crying", record + 1844, {0x00, 0x00, 0x00, 0x00}},
    };
    // EXPECT rather than ASSERT, so one run reports each wrong field by its description; a shifted
    // layout then shows as a pattern of failures and not just the first.
    for (const auto& field : expected) {
        EXPECT_EQ(BytesAt(bytes, field.offset), field.bytes) << field.what;
    }
}

TEST(DetectorAnswerLayoutTest, EverySlotTheLibraryChecksForVisibilityIsFilled)
{
    // Looks at the converter's result directly, without encoding, so a failure here points to the
    // conversion and not to the byte layout.
    const auto description = FaceAnswerConverter::Convert(HandMadeFace(), kFrameWidth, kFrameHeight);
    for (int k : {65, 84, 121, 127, 136, 142, 68, 74, 87, 93, 104, 105, 115, 120, 33, 41, 57, 49, 23, 9, 27, 6, 0}) {
        EXPECT_FLOAT_EQ(description.landmarkScores[static_cast<size_t>(k)], 0.9f) << k;
    }
}

// The first three numbers reshape the hand-made face, the last three are the estimates expected
// from it. The cases change one measurement at a time, and the estimates that don't depend on it
// must stay 0.
struct FaceGeometryCase {
    const char* what;
    float lidOffset;   // half the opening of both eyes, pixels
    float noseX;       // between the jaw sides at 32 and 160
    float mouthWidth;  // the eyes are 64 apart
    float eyeClose;
    float yaw;
    float smile;
};

class FaceGeometryTest : public ::testing::TestWithParam<FaceGeometryCase> {};

TEST_P(FaceGeometryTest, EstimatesFollowTheLandmarks)
{
    const FaceGeometryCase& c = GetParam();
    DetectedFace face = HandMadeFace();
    // 36 and 42 are the first points of the two eye contours. That point is a corner, which lies
    // at the eye's centre height and isn't moved below, so its y serves as the reference for both
    // lids.
    for (int eye : {36, 42}) {
        const float centre = face.landmarks[static_cast<size_t>(eye)].y;
        for (int k : {1, 2}) {
            face.landmarks[static_cast<size_t>(eye + k)].y = centre - c.lidOffset;
        }
        for (int k : {4, 5}) {
            face.landmarks[static_cast<size_t>(eye + k)].y = centre + c.lidOffset;
        }
    }
    face.landmarks[30].x = c.noseX;
    // Only this corner moves; landmark 48 stays at x 64. A width of 51.2 puts it at 115.2.
    face.landmarks[54].x = 64.0f + c.mouthWidth;
    const auto description = FaceAnswerConverter::Convert(face, kFrameWidth, kFrameHeight);
    EXPECT_NEAR(description.eyeCloseScore, c.eyeClose, 1e-5f) << c.what;
    // Yaw is in degrees and reaches 30 here, so its tolerance is wider than that of the two
    // scores, which run from 0 to 1.
    EXPECT_NEAR(description.yaw, c.yaw, 1e-3f) << c.what;
    EXPECT_NEAR(description.smileScore, c.smile, 1e-5f) << c.what;
}

// Lid offset 1.6 gives 3.2 / 16 = 0.2, expected as half closed; 0.8 gives 0.1, fully closed. The
// nose at 128 is 32 off the middle, half of the 64 to the jaw side, and stands for 30 degrees.
// Mouth width over eye distance is 51.2 / 64 = 0.8 for no smile, 0.925 for half and 1.05 for a
// full one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaceGeometryTest,
    ::testing::Values(FaceGeometryCase{"open, frontal, neutral mouth", 2.0f, 96.0f, 51.2f, 0.0f, 0.0f, 0.0f},
                      FaceGeometryCase{"half closed", 1.6f, 96.0f, 51.2f, 0.5f, 0.0f, 0.0f},
                      FaceGeometryCase{"closed", 0.8f, 96.0f, 51.2f, 1.0f, 0.0f, 0.0f},
                      FaceGeometryCase{"turned: nose at three quarters", 2.0f, 128.0f, 51.2f, 0.0f, 30.0f, 0.0f},
                      FaceGeometryCase{"turned the other way", 2.0f, 64.0f, 51.2f, 0.0f, -30.0f, 0.0f},
                      FaceGeometryCase{"broad smile", 2.0f, 96.0f, 67.2f, 0.0f, 0.0f, 1.0f},
                      FaceGeometryCase{"smile halfway", 2.0f, 96.0f, 59.2f, 0.0f, 0.0f, 0.5f}));

TEST(DetectorAnswerLayoutTest, PersonBoxFillsAnObjectSlotWithThePersonLabel)
{
    // The rectangle is x, y, width and height in pixels, while the slot holds edges as fractions:
    // right is (64 + 64) / 256 = 0.5 and bottom (32 + 64) / 128 = 0.75.
    const auto person = BoxAnswerConverter::Object(cv::Rect2f(64.0f, 32.0f, 64.0f, 64.0f), 0.75f,
                                                   local_detectors::kPersonLabel, kFrameWidth, kFrameHeight);
    auto output = testing::MakeTensor(model_services::kObjectDetectionAnswerBytes, 1, 1, 1,
                                      model_services::kObjectDetectionAnswerBytes, 0xEE);
    ASSERT_EQ(model_services::EncodeObjectDetectionAnswer({person}, {output}), 0);
    const Bytes bytes = Encoded(output);
    const Bytes expected = {
        0x00, 0x00, 0x80, 0x3E,  // left 0.25
        0x00, 0x00, 0x80, 0x3E,  // top 0.25
        0x00, 0x00, 0x00, 0x3F,  // right 0.5
        0x00, 0x00, 0x40, 0x3F,  // bottom 0.75
        0x00, 0x00, 0x40, 0x3F,  // score 0.75
        0x01, 0x00, 0x00, 0x00,  // label 1: person
    };
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), expected);
    // An unused slot must be zeros, so the encoder has to write past the one object it was given.
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 48), Bytes(24, 0x00)) << "the next slot stays empty";
}

TEST(DetectorAnswerLayoutTest, CatFaceBoxFillsAPetSlotWithKeyPointsInFramePixels)
{
    const auto pet =
        BoxAnswerConverter::PetFace(cv::Rect2f(100.0f, 50.0f, 50.0f, 50.0f), 0.5f, kFrameWidth, kFrameHeight);
    auto output = testing::MakeTensor(model_services::kPetLocationAnswerBytes, 1, 1, 1,
                                      model_services::kPetLocationAnswerBytes, 0xEE);
    ASSERT_EQ(model_services::EncodePetLocationAnswer({pet}, {output}), 0);
    const Bytes bytes = Encoded(output);
    struct Expected {
        const char* what;
        size_t offset;
        Bytes bytes;
    };
    // Key point k has x at 24 + 8 * k and y at 28 + 8 * k, so the nose is point 2 and the right
    // mouth corner point 4. These are pixels and not fractions: the nose is at 100 + 0.5 * 50 =
    // 125 and 50 + 0.62 * 50 = 81.
    const std::vector<Expected> expected = {
        {"score 0.5", 16, {0x00, 0x00, 0x00, 0x3F}},
        {"left eye x: 100 + 0.3 * 50 = 115", 24, {0x00, 0x00, 0xE6, 0x42}},
        {"left eye y: 50 + 0.42 * 50 = 71", 28, {0x00, 0x00, 0x8E, 0x42}},
        {"nose x: 125", 24 + 16, {0x00, 0x00, 0xFA, 0x42}},
        {"nose y: 81", 28 + 16, {0x00, 0x00, 0xA2, 0x42}},
        {"right mouth corner x: 131", 24 + 32, {0x00, 0x00, 0x03, 0x43}},
        {"right mouth corner y: 89", 28 + 32, {0x00, 0x00, 0xB2, 0x42}},
    };
    for (const auto& field : expected) {
        EXPECT_EQ(BytesAt(bytes, field.offset), field.bytes) << field.what;
    }
    // The box in the same slot is still a fraction of the frame, 100 / 256 = 0.390625, unlike the
    // key points. memcpy turns the bytes into a float without an aliasing cast.
    float left = 0.0f;
    std::memcpy(&left, bytes.data(), sizeof(left));
    EXPECT_FLOAT_EQ(left, 100.0f / kFrameWidth);
}

TEST(DetectorAnswerLayoutTest, ScoreOfAMarginIsAtLeastAHalf)
{
    // The plain logistic function would give about 0.047 for -3; the result is held at 0.5
    // instead. Above the threshold it applies as it is: 1 / (1 + e^-2) = 0.880797.
    EXPECT_FLOAT_EQ(BoxAnswerConverter::ScoreOfMargin(-3.0f), 0.5f);
    EXPECT_FLOAT_EQ(BoxAnswerConverter::ScoreOfMargin(0.0f), 0.5f);
    EXPECT_NEAR(BoxAnswerConverter::ScoreOfMargin(2.0f), 0.880797f, 1e-6f);
}

}  // namespace
}  // namespace norvi
