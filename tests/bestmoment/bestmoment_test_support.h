// Fixture and record builders for the best-moment node's tests: the node under test with
// its capture state reachable, a client context, and small makers of history records.
#ifndef ONDRIX_TESTS_BESTMOMENT_BESTMOMENT_TEST_SUPPORT_H
#define ONDRIX_TESTS_BESTMOMENT_BESTMOMENT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// Values a rating must treat as missing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The node with its capture state open to the tests, which set it the way the run
// control does before a rating.
class BestMomentAlgoUnderTest : public OdxBestMomentAlgo {
public:
    using OdxBestMomentAlgo::actionFuncMap_;
    using OdxBestMomentAlgo::actionLookAhead_;
    using OdxBestMomentAlgo::actionLookBack_;
    using OdxBestMomentAlgo::captureScene_;
    using OdxBestMomentAlgo::coverFrameNumber_;
    using OdxBestMomentAlgo::emotionFuncMap_;
    using OdxBestMomentAlgo::frameCount_;
    using OdxBestMomentAlgo::frameInterval_;
    using OdxBestMomentAlgo::frameNumbers_;
    using OdxBestMomentAlgo::imageHeight_;
    using OdxBestMomentAlgo::imageWidth_;
    using OdxBestMomentAlgo::lastActionFrame_;
    using OdxBestMomentAlgo::lastFaceFrame_;
    using OdxBestMomentAlgo::lastFrameNumber_;
    using OdxBestMomentAlgo::lastFrameReceived_;
    using OdxBestMomentAlgo::lastPetFrame_;
    using OdxBestMomentAlgo::mListener_;
    using OdxBestMomentAlgo::validActionSet_;
    using OdxBestMomentAlgo::validLandmarks_;

    // A capture ending at `lastFrame`, sampled every `interval` frames, before its
    // histories are synchronised (no sampled frame numbers yet).
    void SetCapture(int32_t lastFrame, int32_t interval)
    {
        lastFrameNumber_.Set(lastFrame);
        frameInterval_ = interval;
        frameCount_ = lastFrame / interval + 1;
        frameNumbers_.clear();
    }
    // The same after synchronisation: the sampled frame numbers are known.
    void SetSampledCapture(int32_t lastFrame, int32_t interval)
    {
        SetCapture(lastFrame, interval);
        for (int32_t i = 0; i < frameCount_; ++i) {
            frameNumbers_.push_back(i * interval);
        }
    }
};

class BestMomentTest : public OndrixTest {
protected:
    static constexpr const char* kTag = "OdxBestMomentAlgo";
    static constexpr const char* kClientId = "bestmoment";

    void SetUp() override
    {
        OndrixTest::SetUp();
        proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
        ASSERT_NE(proxy_, nullptr);
        algo_ = std::make_shared<BestMomentAlgoUnderTest>();
        ASSERT_EQ(algo_->Init(AIConfig(), {}), 0);
    }
    void TearDown() override
    {
        algo_.reset();
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
        OndrixTest::TearDown();
    }

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<BestMomentAlgoUnderTest> algo_;
};

inline DetectionBox Box(float left, float top, float right, float bottom, int32_t label = kObjectLabelPerson)
{
    return DetectionBox{left, top, right, bottom, 0.9f, label};
}

// A face whose box spans the given corners; the rest of the record is zero.
inline vq::aiFSResult Face(float left, float top, float right, float bottom, float age = 30.0f)
{
    vq::aiFSResult face;
    std::memset(&face, 0, sizeof(face));
    face.score = 0.9f;
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    face.age = age;
    return face;
}

// A pose with only neck and hips set (the torso), or all zero.
inline PoseEstimationResult Torso(PosePoint neck, PosePoint rightHip, PosePoint leftHip)
{
    PoseEstimationResult pose{};
    pose.points[PoseEstimationResult::neck] = neck;
    pose.points[PoseEstimationResult::rightHip] = rightHip;
    pose.points[PoseEstimationResult::leftHip] = leftHip;
    return pose;
}

// A pose with the given key points; every other point is missing (0, 0).
inline PoseEstimationResult PoseWith(std::initializer_list<std::pair<int, PosePoint>> points)
{
    PoseEstimationResult pose{};
    for (const auto& point : points) {
        pose.points[point.first] = point.second;
    }
    return pose;
}

inline void SetLandmark(vq::aiFSResult& face, int k, float x, float y, float score = 0.9f)
{
    face.landmarks[k] = {x, y};
    face.landmarkScores[k] = score;
}

// Lengths of a frontal face as its landmarks show them: the distance between the eyes,
// the openings of the left and right eye, the width and the opening of the mouth.
struct FaceShape {
    float eyeDist;
    float leftEyeOpen;
    float rightEyeOpen;
    float mouthWidth;
    float mouthOpen;
};

// Places the measured landmark pairs of `face` to show `shape` (horizontal pairs for the
// eye distance and the mouth width, vertical ones for the openings) and makes every
// landmark of the visibility list seen.
inline void ShapeFace(vq::aiFSResult& face, const FaceShape& shape)
{
    for (int32_t k : OdxBestMomentAlgo::GetValidLandmarkSet()) {
        face.landmarkScores[k] = 0.9f;
    }
    SetLandmark(face, 65, 0.25f, 0.5f);
    SetLandmark(face, 84, 0.25f + shape.eyeDist, 0.5f);
    SetLandmark(face, 68, 0.3125f, 0.375f);
    SetLandmark(face, 74, 0.3125f, 0.375f + shape.leftEyeOpen);
    SetLandmark(face, 87, 0.4375f, 0.375f);
    SetLandmark(face, 93, 0.4375f, 0.375f + shape.rightEyeOpen);
    SetLandmark(face, 121, 0.3125f, 0.75f);
    SetLandmark(face, 127, 0.3125f + shape.mouthWidth, 0.75f);
    SetLandmark(face, 136, 0.375f, 0.6875f);
    SetLandmark(face, 142, 0.375f, 0.6875f + shape.mouthOpen);
}

inline vq::aiFSResult ShapedFace(const FaceShape& shape, float left, float top, float right, float bottom,
                                 float age = 30.0f)
{
    vq::aiFSResult face = Face(left, top, right, bottom, age);
    ShapeFace(face, shape);
    return face;
}

inline bool SameBytes(const vq::aiFSResult& a, const vq::aiFSResult& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace testing
}  // namespace norvi

#endif
