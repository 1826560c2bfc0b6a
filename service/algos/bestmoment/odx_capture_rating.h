// The rating of one capture of people as functions of its analyses (OdxCaptureAnalyses)
// and of the rating's options: the capture's frames, image size, action window, rater
// tables and the measure of local sharpness. It reads no store, no node state and no
// thread-local scope; a rating is a value built for one capture and thrown away.
//
// Implemented over several source files, one per concern:
//   odx_capture_rating.cpp         rating channels to frames, local-sharpness refinement,
//                                  sharpness, firework, multiple-jump and multiple-motion paths
//   odx_capture_rating_sync.cpp    alignment of the histories on the sampled frames, main
//                                  person and main face
//   odx_capture_rating_scene.cpp   classification of the capture and choice of the path
//   odx_capture_rating_action.cpp  the action path
//   odx_capture_rating_raters.cpp  the per-action raters
//   odx_capture_rating_face.cpp    the face paths
#ifndef ONDRIX_BESTMOMENT_ODX_CAPTURE_RATING_H
#define ONDRIX_BESTMOMENT_ODX_CAPTURE_RATING_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_types.h"
#include "algos/bestmoment/odx_capture_analyses.h"
#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"
#include "statinfo/odx_capture_window.h"

namespace norvi {

// Three rating channels ("rate0", "rate1", "rate2"), each indexed by sampled frame or by
// frame number.
using RateChannels = std::vector<std::vector<float>>;

// What an action rater sees of one sampled frame.
struct ActionRatingInfo {
    int32_t frameIndex = 0;  // index of the sampled frame, not its frame number
    int32_t frameCount = 0;
    PoseEstimationResult pose{};
    RateChannels rates;
    std::map<std::string, float> poseStretch;
};

using ActionRater = void (*)(ActionRatingInfo& info);
using EmotionRater = std::vector<float> (*)(const vq::aiFSResult& face, std::vector<int32_t> landmarks);

// The local sharpness of pooled frames, one value per request in request order.
using LocalSharpnessMeasure =
    std::function<std::vector<float>(const std::vector<OdxSharpnessEstimationLocal::FrameRequest>& requests)>;

struct OdxRatingOptions {
    // The capture's last frame, 0 .. 0xFFFF (-1 when the host gave a negative one), the
    // interval of its sampled frames and how many were sampled.
    int32_t lastFrame = -1;
    int32_t frameInterval = 3;
    int32_t frameCount = 0;
    // Frame numbers of the sampled frames; a sampled frame past them is index * interval.
    std::vector<int32_t> sampledFrames;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    // The window kept around a convincing segment of the main action, in sampled frames.
    int32_t actionLookBack = 7;
    int32_t actionLookAhead = 3;
    std::set<int32_t> validActions;
    std::vector<int32_t> landmarks;  // whose scores make up a face's visibility
    std::map<BestMomentActionType, ActionRater> actionRaters;
    std::map<BestMomemtEmotionType, EmotionRater> emotionRaters;
    // Empty: no frame measures (every value 0), so the refinement moves nothing.
    LocalSharpnessMeasure measureLocalSharpness;

    // The sampled frames 0, interval, 2 * interval, ... up to the last frame.
    void LayOutSampledGrid();
};

class OdxCaptureRating {
public:
    // The rating's log lines are the best-moment node's.
    static constexpr const char* kLogTag = "OdxBestMomentAlgo";
    // Entries of a history the rating reads at most (the stores keep 75 per capture).
    static constexpr uint32_t kHistoryCount = 75;
    static constexpr int32_t kChannelCount = 3;
    // How far the refinement looks for a sharper neighbour of a recommended frame.
    static constexpr int32_t kRefineRadius = 1;

    // `analyses` must outlive the rating.
    OdxCaptureRating(const OdxCaptureAnalyses& analyses, OdxRatingOptions options);

    // ---- Measures that need no capture ----
    static int32_t GetArgMaxInt(const std::vector<int32_t>& values);
    static int32_t GetArgMaxFloat(const std::vector<float>& values);
    static bool SortFloatPair(const std::pair<int32_t, float>& first, const std::pair<int32_t, float>& second);
    // True when the ratings cannot tell one frame from another: at least two rated frames,
    // every channel the same on all of them, and some rating not 0 (all 0 recommends
    // nothing by itself).
    static bool RatesAllFramesAlike(const RateChannels& rates);
    // `adjusted` with every moved pick put back where it was when its new frame would
    // appear twice: on a pick that stays, or on one an earlier pick moved to.
    static std::vector<int32_t> KeepFramesDistinct(const std::vector<int32_t>& original, std::vector<int32_t> adjusted);
    static float GetPoseHeight(const PoseEstimationResult& pose);
    static float GetFaceArea(const vq::aiFSResult& face);
    static float GetEuclideanDist(float x1, float y1, float x2, float y2);
    // The pose measures the action raters read, by name.
    static std::map<std::string, float> GetPoseStretch(PoseEstimationResult pose);
    // Closed eyes on a face large and sure enough to tell.
    static bool IsEyeCloseValid(const vq::aiFSResult& face);

    // ---- The whole capture (odx_capture_rating_scene.cpp) ----
    // Chooses the path of a capture of people on the sampled grid of the options and
    // appends its recommendation. True when the path rated every frame alike and so
    // recommended nothing.
    bool GetRecommendFrameNumber(BestMomentResult& result) const;
    bool IsFireworkMode(const std::vector<SceneRecognitionInfo>& scenes) const;
    bool IsNonSupportMode(const std::vector<FaceStoryInfo>& faces,
                          const std::vector<OdxObjectDetectionInfo>& objects) const;
    bool IsChildFace(const std::vector<vq::aiFSResult>& mainFaces) const;
    bool IsLargeFace(const std::vector<vq::aiFSResult>& mainFaces) const;
    bool IsMultipleFaceMode(const std::vector<FaceStoryInfo>& faces) const;
    bool IsMultipleFace(const std::vector<FaceStoryInfo>& faces) const;
    bool IsMultiplePerson(const std::vector<OdxObjectDetectionInfo>& objects) const;
    bool IsMultipleJumping() const;
    float GetPersonMotion(const std::vector<OdxObjectDetectionInfo>& objects) const;
    static float GetPoseDiff(const PoseEstimationResult& a, const PoseEstimationResult& b);
    static float GetPoseVariance(const std::vector<PoseEstimationResult>& poses);

    // ---- Synchronisation (odx_capture_rating_sync.cpp) ----
    int32_t BaseAlgoSync(std::vector<PoseEstimationInfo>& poses, std::vector<ActionDetectionInfo>& actions,
                         std::vector<FaceStoryInfo>& faces, std::vector<OdxObjectDetectionInfo>& objects) const;
    void ObjectRsltSync(std::vector<OdxObjectDetectionInfo>& objects) const;
    void PoseRsltSync(std::vector<PoseEstimationInfo>& poses) const;
    void FaceRsltSync(std::vector<FaceStoryInfo>& faces) const;
    void ActionRsltSync(std::vector<ActionDetectionInfo>& actions) const;
    static std::vector<PoseEstimationResult> GetMaxPoseInfo(const std::vector<PoseEstimationInfo>& poses);
    static std::vector<vq::aiFSResult> GetMaxFaceInfo(const std::vector<FaceStoryInfo>& faces);
    // The persons of the capture's pose entries, by sampled frame number.
    std::map<int32_t, std::vector<PoseEstimationResult>> CapturePersonsBySampledFrame() const;

    // ---- Rating conversion and the box and sharpness paths (odx_capture_rating.cpp) ----
    void CvtRating2Result(RateChannels& rates, BestMomentResult& result, int32_t radius, bool indexByFrame) const;
    std::vector<int32_t> GetArgMaxRate(RateChannels& rates, bool indexByFrame) const;
    std::vector<int32_t> GetArgSortRate(const RateChannels& rates, bool indexByFrame) const;
    std::vector<float> GetSharpnessRate(bool global) const;
    void GetNonSupportRateResult(BestMomentResult& result, int32_t count) const;
    void GetFireWorkRateResult(BestMomentResult& result) const;
    void GetMutltipleJumpRateResult(BestMomentResult& result) const;
    void GetMutltipleMotionRateResult(const std::vector<OdxObjectDetectionInfo>& objects,
                                      BestMomentResult& result) const;
    void PenalizeTopBorder(RateChannels& rates, int32_t count, bool indexByFrame) const;
    // Sampled-frame ratings that rate every frame alike recommend nothing: reported and
    // logged. False (and nothing done) otherwise.
    bool RefusesAlikeRatings(const RateChannels& rates) const;

    // ---- The action path (odx_capture_rating_action.cpp) ----
    // True when it rated every frame alike and so recommended nothing.
    bool GetActionRateResult(const std::vector<PoseEstimationResult>& mainPoses,
                             const std::vector<ActionDetectionResult>& actions,
                             const std::vector<vq::aiFSResult>& mainFaces, int32_t mainAction,
                             BestMomentResult& result) const;
    BestMomentActionType ActionResultFilter(std::vector<ActionDetectionResult>& actions) const;
    static void ActionRatePostProcess(RateChannels& rates, BestMomentActionType action);
    static void ActionFramePostProcess(BestMomentResult& result, BestMomentActionType action);
    static void PrintPoseInfo(const PoseEstimationResult& pose, const ActionDetectionResult& action);

    // ---- Action raters (odx_capture_rating_raters.cpp) ----
    static void RateActionJumpUp(ActionRatingInfo& info);
    static void RateActionBasketballShoot(ActionRatingInfo& info);
    static void RateActionJumpSplit(ActionRatingInfo& info);
    static void RateActionGolf(ActionRatingInfo& info);
    static void RateActionBasketballLayup(ActionRatingInfo& info);
    static void RateActionJumpSkateboard(ActionRatingInfo& info);
    static void RateActionSoccerKick(ActionRatingInfo& info);
    static void RateActionTennis(ActionRatingInfo& info);
    static void RateActionGeneral(ActionRatingInfo& info);
    static void RateActionRunning(ActionRatingInfo& info);

    // ---- The face paths (odx_capture_rating_face.cpp) ----
    void GetSingleFaceRateResult(const std::vector<vq::aiFSResult>& mainFaces,
                                 const std::vector<BestMomemtEmotionType>& emotions, BestMomentResult& result) const;
    void GetMultipleFaceRateResult(const std::vector<FaceStoryInfo>& faces, BestMomentResult& result) const;
    static BestMomemtEmotionType EmotionResultFilter(std::vector<BestMomemtEmotionType>& emotions);
    void PrintFaceInfo(const vq::aiFSResult& face) const;
    // Face measures, corrected for head yaw; 0 when the face cannot be measured.
    static BestMomemtEmotionType GetFaceEmotion(const vq::aiFSResult& face);
    static bool GetFaceEyeClose(const vq::aiFSResult& face);
    static float GetFaceEyeDist(const vq::aiFSResult& face);
    static float GetFaceMouthDist(const vq::aiFSResult& face);
    static float GetFaceMouthOpen(const vq::aiFSResult& face);
    static float GetFaceLeftEyeOpen(const vq::aiFSResult& face);
    static float GetFaceRightEyeOpen(const vq::aiFSResult& face);
    static float GetFaceOcclusion(const vq::aiFSResult& face, std::vector<int32_t> landmarks);
    static std::vector<float> RateEmotionSmile(const vq::aiFSResult& face, std::vector<int32_t> landmarks);
    static std::vector<float> RateEmotionCry(const vq::aiFSResult& face, std::vector<int32_t> landmarks);
    static std::vector<float> RateEmotionSurprise(const vq::aiFSResult& face, std::vector<int32_t> landmarks);
    static std::vector<float> RateEmotionOther(const vq::aiFSResult& face, std::vector<int32_t> landmarks);

private:
    // Three channels of `length` zeros (none for a negative length).
    static RateChannels MakeChannels(int32_t length);
    int32_t FrameSpan() const { return options_.lastFrame + 1; }
    int32_t SampledFrameNumber(size_t index) const;
    // GetRecommendFrameNumber once the sampled grid is laid out.
    bool RateOnSampledGrid(BestMomentResult& result) const;
    // The history entries the paths read: the newest `count` of a store, in frame order.
    template <typename Info>
    static std::vector<Info> InFrameOrder(const std::vector<Info>& entries, uint32_t count)
    {
        return EntriesInFrameOrder(NewestEntries(entries, count));
    }
    // Each recommended frame moves to the locally sharpest frame within `radius`, as long
    // as the frames stay distinct.
    void RefineByLocalSharpness(std::vector<int32_t>& frames, int32_t radius) const;
    // The locally sharpest frame around `frame`; `frame` itself when the window's values
    // are all equal.
    int32_t SharpestFrameAround(int32_t frame, int32_t radius, const std::map<int32_t, float>& sharpness) const;
    // The local sharpness of every frame within `radius` of `frames`, all measured at once.
    std::map<int32_t, float> MeasureNeighbourhoods(
        const std::vector<int32_t>& frames, int32_t radius,
        const std::map<int32_t, std::vector<PoseEstimationResult>>& persons) const;
    // The persons a frame shows; null when there is nobody to measure.
    const std::vector<PoseEstimationResult>* PersonsOfFrame(
        int32_t frame, const std::map<int32_t, std::vector<PoseEstimationResult>>& persons) const;
    // Fills a short recommendation up to three frames, three frames apart.
    void TopUpRecommendation(BestMomentResult& result) const;

    const OdxCaptureAnalyses& analyses_;
    const OdxRatingOptions options_;
};

}  // namespace norvi

#endif
