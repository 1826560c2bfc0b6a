// The best-moment node: once the last frame of a capture has been analysed, it reads the
// capture's analyses from the history stores once (OdxCaptureAnalyses), rates them
// (OdxCaptureRating, which holds the rating paths) and recommends the best frames.
//
// The class is implemented over several source files, one per concern:
//   odx_bestmoment_algo.cpp     node shell: creation, registration, Init, SetListener,
//                               Process, status and capture state, event intake
//   odx_bestmoment_run.cpp      run condition, rating trigger and result delivery
//   odx_bestmoment_rating.cpp   the named rating steps, forwarding to OdxCaptureRating
#ifndef ONDRIX_BESTMOMENT_ODX_BESTMOMENT_ALGO_H
#define ONDRIX_BESTMOMENT_ODX_BESTMOMENT_ALGO_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai_nn_node.h"
#include "algos/action_detection/odx_action_detection_types.h"
#include "algos/bestmoment/odx_bestmoment_types.h"
#include "algos/bestmoment/odx_capture_analyses.h"
#include "algos/bestmoment/odx_capture_rating.h"
#include "algos/common/odx_model_algo_types.h"
#include "algos/facestory/odx_facestory_types.h"
#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "algos/scene_recognition/odx_scene_recognition_types.h"
#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"
#include "common/odx_common_proxy.h"
#include "event/odx_deadline_timer.h"

#include "common/odx_status.h"

namespace norvi {

class BestMomentEventListner;

enum BM_ALGO_STATUS : int32_t {
    BM_ALGO_UNINIT = 0,   // constructed
    BM_ALGO_READY = 1,    // initialised, accepts frames
    BM_ALGO_RUNNING = 2,  // rating a capture
};

class OdxBestMomentAlgo : public IAINNNode {
public:
    static constexpr const char* kLogTag = "OdxBestMomentAlgo";
    // Frame numbers past this bound never come from a capture of at most 75 frames; it
    // keeps the vectors indexed by frame number small whatever the host sends.
    static constexpr int32_t kMaxRatedFrameNumber = 0xFFFF;
    // How long an ended capture waits for analyses that may never come before it is
    // rated on what did come.
    static constexpr std::chrono::milliseconds kCaptureDeadline{3000};

    OdxBestMomentAlgo() = default;
    ~OdxBestMomentAlgo() override;
    OdxBestMomentAlgo(const OdxBestMomentAlgo&) = delete;
    OdxBestMomentAlgo& operator=(const OdxBestMomentAlgo&) = delete;

    static AINNNodeDescription GetDescription();

    // ---- Node shell (odx_bestmoment_algo.cpp) ----
    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;

    void SetStatus(BM_ALGO_STATUS status);
    BM_ALGO_STATUS GetStatus();
    void ClearData();

    // A completion event of the client's event bus, forwarded by the event listener; the
    // capture is the event's "captureId" (kNoCapture when it has none).
    // `givenUp`: the frame's analysis ended without an answer ("AnalysisGivenUp").
    void OnEvent(const std::string& eventType, int32_t frameNumber, OdxCaptureId capture = kNoCapture,
                 bool givenUp = false);
    // Shortens or lengthens the wait of later captures for missing analyses.
    void SetCaptureDeadline(std::chrono::milliseconds deadline) { captureDeadline_ = deadline; }
    // The deadlines of the captures that wait now pass at once, as if the wait set by
    // SetCaptureDeadline had gone by (a test's clock).
    void PassCaptureDeadlines();

    static std::set<int32_t> GetValidActionSet();
    static std::vector<int32_t> GetValidLandmarkSet();

    // ---- Run control (odx_bestmoment_run.cpp) ----
    bool CheckRunCondition();
    OdxStatus OnProcessDone();
    AITensorVec CreateOutputTensorVec(std::vector<int32_t> frames, int32_t& displayCount);
    std::shared_ptr<IAITensor> CreateNeuralNetworkBuffer(const TensorDimension& dimension);

    // ---- Synchronisation (odx_bestmoment_rating.cpp) ----
    int32_t BaseAlgoSync(std::vector<PoseEstimationInfo>& poses, std::vector<ActionDetectionInfo>& actions,
                         std::vector<FaceStoryInfo>& faces, std::vector<OdxObjectDetectionInfo>& objects);
    void ObjectRsltSync(std::vector<OdxObjectDetectionInfo>& objects);
    void PoseRsltSync(std::vector<PoseEstimationInfo>& poses);
    void FaceRsltSync(std::vector<FaceStoryInfo>& faces);
    int32_t ActionRsltSync(std::vector<ActionDetectionInfo>& actions);
    std::vector<PoseEstimationResult> GetMaxPoseInfo(const std::vector<PoseEstimationInfo>& poses);
    std::vector<vq::aiFSResult> GetMaxFaceInfo(const std::vector<FaceStoryInfo>& faces);
    static float GetPoseHeight(const PoseEstimationResult& pose);
    static float GetFaceArea(const vq::aiFSResult& face);
    // The persons of the current capture's pose entries, by sampled frame number.
    std::map<int32_t, std::vector<PoseEstimationResult>> CapturePersonsBySampledFrame() const;

    // ---- Rating conversion and the box and sharpness paths (odx_bestmoment_rating.cpp) ----
    void CvtRating2Result(RateChannels& rates, BestMomentResult& result, int32_t radius, bool indexByFrame);
    std::vector<int32_t> GetArgMaxRate(RateChannels& rates, bool indexByFrame);
    std::vector<int32_t> GetArgSortRate(RateChannels rates, bool indexByFrame);
    static int32_t GetArgMaxInt(const std::vector<int32_t>& values);
    static int32_t GetArgMaxFloat(const std::vector<float>& values);
    static bool SortFloatPair(const std::pair<int32_t, float>& first, const std::pair<int32_t, float>& second);
    std::vector<float> GetSharpnessRate(bool global) const;
    int32_t GetNonSupportRateResult(BestMomentResult& result, const int32_t& count);
    int32_t GetFireWorkRateResult(BestMomentResult& result, const std::vector<SceneRecognitionInfo>& scenes);
    int32_t GetMutltipleJumpRateResult(BestMomentResult& result);
    int32_t GetMutltipleMotionRateResult(const std::vector<OdxObjectDetectionInfo>& objects, BestMomentResult& result);
    void PenalizeTopBorder(RateChannels& rates, int32_t count, bool indexByFrame);
    // True when the ratings cannot tell one frame from another: at least two rated frames,
    // every channel the same on all of them, and some rating not 0 (all 0 recommends
    // nothing by itself).
    static bool RatesAllFramesAlike(const RateChannels& rates);
    // `adjusted` with every moved pick put back where it was when its new frame would
    // appear twice: on a pick that stays, or on one an earlier pick moved to.
    static std::vector<int32_t> KeepFramesDistinct(const std::vector<int32_t>& original, std::vector<int32_t> adjusted);

    // ---- Scene-mode decision (odx_bestmoment_rating.cpp) ----
    int32_t GetRecommendFrameNumber(BestMomentResult& result);
    bool IsFireworkMode(const std::vector<SceneRecognitionInfo>& scenes) const;
    bool IsNonSupportMode(const std::vector<FaceStoryInfo>& faces, const std::vector<OdxObjectDetectionInfo>& objects);
    bool IsChildFace(const std::vector<vq::aiFSResult>& mainFaces);
    bool IsLargeFace(const std::vector<vq::aiFSResult>& mainFaces);
    bool IsMultipleFaceMode(const std::vector<FaceStoryInfo>& faces);
    bool IsMultipleFace(const std::vector<FaceStoryInfo>& faces);
    bool IsMultiplePerson(const std::vector<OdxObjectDetectionInfo>& objects);
    bool IsMultipleJumping();
    float GetPersonMotion(const std::vector<OdxObjectDetectionInfo>& objects);
    float GetPoseDiff(const PoseEstimationResult& a, const PoseEstimationResult& b);
    float GetPoseVariance(const std::vector<PoseEstimationResult>& poses);

    // ---- Action rating (odx_bestmoment_rating.cpp) ----
    int32_t GetActionRateResult(const std::vector<PoseEstimationResult>& mainPoses,
                                const std::vector<ActionDetectionResult>& actions,
                                const std::vector<vq::aiFSResult>& mainFaces, int32_t mainAction,
                                BestMomentResult& result);
    BestMomentActionType ActionResultFilter(std::vector<ActionDetectionResult>& actions);
    static std::map<std::string, float> GetPoseStretch(PoseEstimationResult pose);
    void ActionRatePostProcess(RateChannels& rates, BestMomentActionType action);
    void ActionFramePostProcess(BestMomentResult& result, BestMomentActionType action);
    static bool IsEyeCloseValid(const vq::aiFSResult& face);
    static float GetEuclideanDist(float x1, float y1, float x2, float y2);
    void PrintPoseInfo(PoseEstimationResult pose, ActionDetectionResult action);
    static std::map<BestMomentActionType, ActionRater> GetActionFuncMap();

    // ---- Action raters (odx_bestmoment_rating.cpp) ----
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

    // ---- Face and emotion rating (odx_bestmoment_rating.cpp) ----
    int32_t GetSingleFaceRateResult(const std::vector<vq::aiFSResult>& mainFaces,
                                    const std::vector<BestMomemtEmotionType>& emotions,
                                    const std::vector<FaceStoryInfo>& faces, BestMomentResult& result);
    int32_t GetMultipleFaceRateResult(const std::vector<vq::aiFSResult>& mainFaces,
                                      const std::vector<BestMomemtEmotionType>& emotions,
                                      const std::vector<FaceStoryInfo>& faces, BestMomentResult& result);
    BestMomemtEmotionType EmotionResultFilter(std::vector<BestMomemtEmotionType>& emotions);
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
    void PrintFaceInfo(const vq::aiFSResult& face);
    static std::map<BestMomemtEmotionType, EmotionRater> GetEmotionFuncMap();

protected:
    // A frame number with a mutex of its own.
    class GuardedFrameNumber {
    public:
        int32_t Get() const
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return value_;
        }
        void Set(int32_t value)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            value_ = value;
        }

    private:
        mutable std::mutex mutex_;
        int32_t value_ = 0;
    };

    // An ended capture waiting to be rated, as its last frame described it.
    struct EndedCapture {
        OdxCaptureId capture = kNoCapture;
        // What the result tells the host of its capture ("CaptureSequence",
        // "CaptureFirstFrame", "CaptureLastFrame" is lastFrame) and the client it names
        // in the diagnostics.
        std::string clientId;
        uint32_t sequenceInClient = 0;
        uint32_t firstFrame = 0;
        int32_t lastFrame = 0;
        int32_t coverFrame = 0;
        int32_t scene = 0;
        bool lowerFrequency = false;
        int32_t frameInterval = 3;
        int32_t width = 0;
        int32_t height = 0;
        bool deadlinePassed = false;
        bool qualityGuard = false;  // "qualityGuard" = "1": see OdxQualityGuard
        uint64_t sequence = 0;      // order of ending, the key of its deadline
    };
    // The latest frames each analysis announced for one capture.
    // How far a capture's face, action and pet analyses have come: the frame of the latest
    // answer, carried on over the sampled frames after it that were given up.
    struct CaptureProgress {
        int32_t face = 0;
        int32_t action = 0;
        int32_t pet = 0;
        std::array<int32_t, 3> answered{};           // face, action, pet
        std::array<std::set<int32_t>, 3> givenUp{};  // frames that get no answer
    };

    // The capture's last frame has passed: queue it for rating and post "BMLastFrame".
    OdxStatus OnLastFrame(const AIContext& context, int32_t frameNumber);
    // On the event worker: rates the ended captures, oldest first, while the oldest is
    // ready (analyses caught up, deadline passed, or a later capture ended behind it).
    void RateEndedCaptures();
    // Makes the oldest ended capture the one the run condition and the rating look at;
    // false when none is waiting.
    bool LoadOldestEndedCapture(EndedCapture& ended, size_t& waiting);
    // Makes the capture's values the ones the run condition and the rating read.
    void UseCaptureValues(const EndedCapture& ended);
    void RecordProgress(const std::string& eventType, int32_t frameNumber, OdxCaptureId capture, bool givenUp);
    // The sampling step of a capture of people, as its first frame fixed it.
    int32_t CaptureFrameStep(OdxCaptureId capture) const;
    void OnCaptureDeadline(uint64_t sequence);
    // An ended capture is waiting: the worker looks at the run condition again.
    void WakeIfWaiting();
    // Delivers a capture for which nothing could be recommended.
    void DeliverFailure(int32_t result);
    // The keys that name the capture being delivered.
    void AddCaptureKeys(AIContext& context) const;
    // Resets the capture and hands its outcome to the listener.
    void HandOver(IAIListener& listener, const AIContext& context, int32_t result, const AITensorVec& outputs);
    // The calling thread is inside the node's delivery: the host's result callback.
    bool DeliveringOnThisThread() const;
    void ResetCapture();
    // lastFrameNumber_ within 0 .. kMaxRatedFrameNumber, or -1 for a negative one.
    int32_t LastFrameNumber() const;
    // Number of frames 0 .. LastFrameNumber(): the length of a vector indexed by frame number.
    int32_t FrameSpan() const;
    // The node's capture state as the options of a rating.
    OdxRatingOptions RatingOptions() const;
    // The analyses the stores hold for the capture being rated (ratedCapture_), read once;
    // what a rating reads. Outside a rating, every capture's entries.
    OdxCaptureAnalyses ReadAnalyses() const;
    OdxCaptureRating RatingOver(const OdxCaptureAnalyses& analyses) const;
    // For the steps that read no history.
    static const OdxCaptureAnalyses& NoAnalyses();
    // Rates a capture of people on its sampled frames, which become the node's; true when
    // the path rated every frame alike and so recommended nothing.
    bool RatePeopleCapture(const OdxCaptureAnalyses& analyses, BestMomentResult& result);
    // The listener a delivery goes to, read under its lock.
    std::shared_ptr<IAIListener> CurrentListener();

    std::mutex statusMutex_;
    // Set on the host thread, used on the event worker when a capture is delivered.
    std::mutex listenerMutex_;
    std::shared_ptr<IAIListener> mListener_;
    std::shared_ptr<BestMomentEventListner> mEventListener_;
    BM_ALGO_STATUS status_ = BM_ALGO_UNINIT;
    std::vector<int32_t> frameNumbers_;
    int32_t frameCount_ = 0;
    std::atomic<bool> lastFrameReceived_{false};
    std::set<int32_t> validActionSet_;
    std::vector<int32_t> validLandmarks_;
    std::map<BestMomentActionType, ActionRater> actionFuncMap_;
    std::map<BestMomemtEmotionType, EmotionRater> emotionFuncMap_;
    std::shared_ptr<OdxCommonProxy> commonProxy_;
    GuardedFrameNumber lastActionFrame_;
    GuardedFrameNumber lastFaceFrame_;
    GuardedFrameNumber lastPetFrame_;
    GuardedFrameNumber lastFrameNumber_;
    std::atomic<int32_t> coverFrameNumber_{0};
    // "BestMomentScene" of the capture's last frame: the rating on the event worker reads
    // this instead of the live frame metadata, which the host thread keeps rewriting.
    std::atomic<int32_t> captureScene_{0};
    std::atomic<int32_t> imageHeight_{0};
    std::atomic<int32_t> imageWidth_{0};
    std::atomic<int32_t> frameInterval_{3};
    std::atomic<int32_t> actionLookBack_{7};
    std::atomic<int32_t> actionLookAhead_{3};
    std::atomic<bool> qualityGuard_{false};
    OdxSharpnessEstimationLocal localSharpness_;
    // Ended captures not yet rated, oldest first: written by the host thread, rated on the
    // event worker.
    std::mutex endedMutex_;
    std::deque<EndedCapture> endedCaptures_;
    bool rating_ = false;  // the worker is rating a capture
    // Event worker only.
    std::map<OdxCaptureId, CaptureProgress> progress_;
    OdxCaptureId lastRatedCapture_ = kNoCapture;
    OdxCaptureId loadedCapture_ = kNoCapture;            // the ended capture the run condition looks at
    uint64_t endedSequence_ = 0;                         // host thread
    std::atomic<OdxCaptureId> openCapture_{kNoCapture};  // capture of the latest frame
    OdxCaptureTracker::CaptureStart openStart_;          // host thread: where it began
    EndedCapture deliveredCapture_;                      // event worker: the one being rated
    // The capture whose analyses the rating reads; kNoCapture outside a rating, where the
    // rating steps called one by one read every capture's entries.
    std::atomic<OdxCaptureId> ratedCapture_{kNoCapture};
    std::atomic<std::chrono::milliseconds> captureDeadline_{kCaptureDeadline};
    // The thread inside a delivery to the listener; none outside one.
    std::atomic<std::thread::id> deliveringThread_{};
    // Declared last: destroyed first, so that no deadline calls back into a node going away.
    std::unique_ptr<OdxDeadlineTimer> deadlines_;
};

std::shared_ptr<IAINNNode> NNNode_OdxBestMomentAlgo_Creator();

}  // namespace norvi

#endif
