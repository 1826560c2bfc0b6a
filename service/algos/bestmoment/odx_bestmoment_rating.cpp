// The node's rating methods. Each forwards to OdxCaptureRating: with the analyses the
// stores hold now when the rating reads any, and with the node's capture state as the
// rating's options. A capture being rated reads the stores once (OnProcessDone); these
// forwards keep the named steps callable one by one.
#include <algorithm>

#include "algos/bestmoment/odx_bestmoment_algo.h"

namespace norvi {

// Turns the node's capture state and the stored analyses into short-lived rating objects, one for
// each call that needs the node's state, and passes the caller's arguments through to them. Steps
// that need histories take a fresh ReadAnalyses, steps that judge only their arguments and the
// options run over the shared empty NoAnalyses, and stateless helpers go straight to a static
// function. Two steps called in a row may therefore see different store contents. Outcomes travel
// mostly through reference parameters, while several int32_t returns are a constant 0. Only
// BaseAlgoSync and RatePeopleCapture, which GetRecommendFrameNumber uses, change node state: the
// sampled frame numbers that later options copy.
OdxRatingOptions OdxBestMomentAlgo::RatingOptions() const
{
    OdxRatingOptions options;
    options.lastFrame = LastFrameNumber();
    // The atomics are loaded one after another, not as one snapshot. The options describe a single
    // capture only if nothing switches the capture's values while they are being filled in.
    options.frameInterval = frameInterval_;
    options.frameCount = frameCount_;
    // This is a copy, so laying out a new grid in the options leaves the node's list alone until
    // RatePeopleCapture writes it back.
    options.sampledFrames = frameNumbers_;
    options.imageWidth = imageWidth_;
    options.imageHeight = imageHeight_;
    options.actionLookBack = actionLookBack_;
    options.actionLookAhead = actionLookAhead_;
    options.validActions = validActionSet_;
    options.landmarks = validLandmarks_;
    // The rater tables go along by value, so a rating looks up its raters in its own copy. An
    // action or emotion without an entry in the node's map has none in the options either.
    options.actionRaters = actionFuncMap_;
    options.emotionRaters = emotionFuncMap_;
    // Taken from the options rather than loaded from the atomics again, and captured by value
    // below. If the host changes the image size in mid-rating, the sharpness callback still
    // measures with the size the rest of the rating uses.
    const int32_t width = options.imageWidth;
    const int32_t height = options.imageHeight;
    // The options live no longer than the call that made them: the node outlives them.
    options.measureLocalSharpness = [this, width, height](const auto& requests) {
        return localSharpness_.CalculateSharpnessLocal(requests, width, height);
    };
    return options;
}

// The count asked for is the larger of the history count and the capture's frame span. With last
// frame 59 the span is 60 and the 75 of the history count wins; with last frame 119 the span of
// 120 wins. The span is clamped at 0 before the cast, because a negative value would become a huge
// unsigned one and win the comparison. The capture filter is ratedCapture_, so it must be set
// before a rating that should see only its own capture.
OdxCaptureAnalyses OdxBestMomentAlgo::ReadAnalyses() const
{
    // The rating reads at most the 75 newest entries of a history, or one per frame of the
    // capture where it reads by frame.
    return OdxCaptureAnalyses::ReadFromStores(
        ratedCapture_, std::max(OdxCaptureRating::kHistoryCount, static_cast<uint32_t>(std::max(FrameSpan(), 0))));
}

// Builds new options on each call, copying the frame list, the sets and the rater maps, so a
// change to node state shows up in the next rating object and not in one already built. Callers
// that read the stores keep the analyses in a named local, which outlives the temporary rating
// made here.
OdxCaptureRating OdxBestMomentAlgo::RatingOver(const OdxCaptureAnalyses& analyses) const
{
    return OdxCaptureRating(analyses, RatingOptions());
}

// The empty set is a function-local static, built once on first use and never changed, so the
// returned reference stays valid for any rating made over it. A step that begins to need history
// must switch to ReadAnalyses, or it will find nothing to read.
const OdxCaptureAnalyses& OdxBestMomentAlgo::NoAnalyses()
{
    static const OdxCaptureAnalyses none;
    return none;
}

// Takes the analyses from its caller instead of reading the stores, so one read can serve the
// whole rating of a capture. It is the one path here that replaces the node's sampled grid rather
// than using it as it stands.
bool OdxBestMomentAlgo::RatePeopleCapture(const OdxCaptureAnalyses& analyses, BestMomentResult& result)
{
    // The sampled frames are those of this capture, whatever an undelivered one left behind.
    OdxRatingOptions options = RatingOptions();
    options.LayOutSampledGrid();
    // The grid goes back to the node before the options are moved away below; after the move their
    // frame list could no longer be relied on. Rating steps called later build their options from
    // these two members and so work on the same frames as this rating.
    frameCount_ = options.frameCount;
    frameNumbers_ = options.sampledFrames;
    // The flag tells the caller that no recommendation came out because the frames were rated
    // alike; the picks themselves are in result.
    return OdxCaptureRating(analyses, std::move(options)).GetRecommendFrameNumber(result);
}

// ---- Synchronisation ----

int32_t OdxBestMomentAlgo::BaseAlgoSync(std::vector<PoseEstimationInfo>& poses,
                                        std::vector<ActionDetectionInfo>& actions, std::vector<FaceStoryInfo>& faces,
                                        std::vector<OdxObjectDetectionInfo>& objects)
{
    // Lays out the sampled frame numbers at a fixed step: starting from an empty list, a count of
    // 4 and an interval of 3 append 0, 3, 6 and 9. A count of 0 appends nothing. This has to come
    // before RatingOver, which copies the list into the options; numbers added later would not
    // reach this synchronisation.
    for (int32_t i = 0; i < frameCount_; ++i) {
        frameNumbers_.push_back(i * frameInterval_);
    }
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    // Unlike most of the int32_t forwards, this one hands on the rating's own return value.
    return RatingOver(analyses).BaseAlgoSync(poses, actions, faces, objects);
}

void OdxBestMomentAlgo::ObjectRsltSync(std::vector<OdxObjectDetectionInfo>& objects)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).ObjectRsltSync(objects);
}

void OdxBestMomentAlgo::PoseRsltSync(std::vector<PoseEstimationInfo>& poses)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).PoseRsltSync(poses);
}

void OdxBestMomentAlgo::FaceRsltSync(std::vector<FaceStoryInfo>& faces)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).FaceRsltSync(faces);
}

// The return value is a constant 0 and says nothing about what was found; the caller has to look
// at the actions vector.
int32_t OdxBestMomentAlgo::ActionRsltSync(std::vector<ActionDetectionInfo>& actions)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).ActionRsltSync(actions);
    return 0;
}

std::vector<PoseEstimationResult> OdxBestMomentAlgo::GetMaxPoseInfo(const std::vector<PoseEstimationInfo>& poses)
{
    return OdxCaptureRating::GetMaxPoseInfo(poses);
}

std::vector<vq::aiFSResult> OdxBestMomentAlgo::GetMaxFaceInfo(const std::vector<FaceStoryInfo>& faces)
{
    return OdxCaptureRating::GetMaxFaceInfo(faces);
}

float OdxBestMomentAlgo::GetPoseHeight(const PoseEstimationResult& pose)
{
    return OdxCaptureRating::GetPoseHeight(pose);
}

float OdxBestMomentAlgo::GetFaceArea(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceArea(face);
}

// Uses the node's current sampled grid as well as the stores, so the grid must already be laid out
// for the capture in question.
std::map<int32_t, std::vector<PoseEstimationResult>> OdxBestMomentAlgo::CapturePersonsBySampledFrame() const
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    return RatingOver(analyses).CapturePersonsBySampledFrame();
}

// ---- Rating conversion and the box and sharpness paths ----

void OdxBestMomentAlgo::CvtRating2Result(RateChannels& rates, BestMomentResult& result, int32_t radius,
                                         bool indexByFrame)
{
    // The stores are read even though the rates are handed in, so the conversion to a result can
    // also draw on the capture's analyses. GetArgMaxRate and GetArgSortRate below get no analyses
    // and depend on the rates and the options alone.
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).CvtRating2Result(rates, result, radius, indexByFrame);
}

std::vector<int32_t> OdxBestMomentAlgo::GetArgMaxRate(RateChannels& rates, bool indexByFrame)
{
    return RatingOver(NoAnalyses()).GetArgMaxRate(rates, indexByFrame);
}

// The rates come in by value, so whatever the sorting does to them, the caller's channels keep
// their order and values.
std::vector<int32_t> OdxBestMomentAlgo::GetArgSortRate(RateChannels rates, bool indexByFrame)
{
    return RatingOver(NoAnalyses()).GetArgSortRate(rates, indexByFrame);
}

int32_t OdxBestMomentAlgo::GetArgMaxInt(const std::vector<int32_t>& values)
{
    return OdxCaptureRating::GetArgMaxInt(values);
}

int32_t OdxBestMomentAlgo::GetArgMaxFloat(const std::vector<float>& values)
{
    return OdxCaptureRating::GetArgMaxFloat(values);
}

bool OdxBestMomentAlgo::SortFloatPair(const std::pair<int32_t, float>& first, const std::pair<int32_t, float>& second)
{
    return OdxCaptureRating::SortFloatPair(first, second);
}

bool OdxBestMomentAlgo::RatesAllFramesAlike(const RateChannels& rates)
{
    return OdxCaptureRating::RatesAllFramesAlike(rates);
}

std::vector<int32_t> OdxBestMomentAlgo::KeepFramesDistinct(const std::vector<int32_t>& original,
                                                           std::vector<int32_t> adjusted)
{
    // adjusted is already this function's own copy, so it is moved on instead of being copied a
    // second time; original is only read.
    return OdxCaptureRating::KeepFramesDistinct(original, std::move(adjusted));
}

std::vector<float> OdxBestMomentAlgo::GetSharpnessRate(bool global) const
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    return RatingOver(analyses).GetSharpnessRate(global);
}

// The 0 returned is fixed, as in the three rate methods that follow. Whether a frame was
// recommended can be seen only in result.
int32_t OdxBestMomentAlgo::GetNonSupportRateResult(BestMomentResult& result, const int32_t& count)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).GetNonSupportRateResult(result, count);
    return 0;
}

// The scenes argument is ignored and kept only in the signature. The rating works from the
// analyses read here, so passing different scenes does not change the outcome.
int32_t OdxBestMomentAlgo::GetFireWorkRateResult(BestMomentResult& result,
                                                 const std::vector<SceneRecognitionInfo>& /*scenes*/)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).GetFireWorkRateResult(result);
    return 0;
}

int32_t OdxBestMomentAlgo::GetMutltipleJumpRateResult(BestMomentResult& result)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).GetMutltipleJumpRateResult(result);
    return 0;
}

// Mixes two sources: the objects are the caller's, while anything else the rating looks up comes
// from the stores at this moment. Both should belong to the same capture.
int32_t OdxBestMomentAlgo::GetMutltipleMotionRateResult(const std::vector<OdxObjectDetectionInfo>& objects,
                                                        BestMomentResult& result)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).GetMutltipleMotionRateResult(objects, result);
    return 0;
}

// Changes the caller's rates in place, so calling it twice on the same channels passes already
// treated rates through the step again.
void OdxBestMomentAlgo::PenalizeTopBorder(RateChannels& rates, int32_t count, bool indexByFrame)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).PenalizeTopBorder(rates, count, indexByFrame);
}

// ---- Scene-mode decision ----

int32_t OdxBestMomentAlgo::GetRecommendFrameNumber(BestMomentResult& result)
{
    // This goes through RatePeopleCapture and not RatingOver, so besides filling result it lays
    // out the sampled grid anew and overwrites frameCount_ and frameNumbers_.
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    (void)RatePeopleCapture(analyses, result);
    // The rated-alike flag is dropped above, so a capture whose frames could not be told apart
    // also returns 0.
    return 0;
}

// Decides from the scenes passed in and the options, without touching the stores. The other mode
// checks that take their faces or objects as arguments work the same way, so the caller chooses
// which entries count.
bool OdxBestMomentAlgo::IsFireworkMode(const std::vector<SceneRecognitionInfo>& scenes) const
{
    return RatingOver(NoAnalyses()).IsFireworkMode(scenes);
}

bool OdxBestMomentAlgo::IsNonSupportMode(const std::vector<FaceStoryInfo>& faces,
                                         const std::vector<OdxObjectDetectionInfo>& objects)
{
    return RatingOver(NoAnalyses()).IsNonSupportMode(faces, objects);
}

bool OdxBestMomentAlgo::IsChildFace(const std::vector<vq::aiFSResult>& mainFaces)
{
    return RatingOver(NoAnalyses()).IsChildFace(mainFaces);
}

bool OdxBestMomentAlgo::IsLargeFace(const std::vector<vq::aiFSResult>& mainFaces)
{
    return RatingOver(NoAnalyses()).IsLargeFace(mainFaces);
}

bool OdxBestMomentAlgo::IsMultipleFaceMode(const std::vector<FaceStoryInfo>& faces)
{
    return RatingOver(NoAnalyses()).IsMultipleFaceMode(faces);
}

bool OdxBestMomentAlgo::IsMultipleFace(const std::vector<FaceStoryInfo>& faces)
{
    return RatingOver(NoAnalyses()).IsMultipleFace(faces);
}

bool OdxBestMomentAlgo::IsMultiplePerson(const std::vector<OdxObjectDetectionInfo>& objects)
{
    return RatingOver(NoAnalyses()).IsMultiplePerson(objects);
}

// With no argument to judge from, this check has to read the stores itself, unlike its neighbours.
// Outside a rating it therefore looks at the entries of more than one capture if the stores hold
// them.
bool OdxBestMomentAlgo::IsMultipleJumping()
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    return RatingOver(analyses).IsMultipleJumping();
}

// Goes through a rating object and not a static function, so the node's options, such as the image
// size and the sampled frames, are at hand next to the objects given.
float OdxBestMomentAlgo::GetPersonMotion(const std::vector<OdxObjectDetectionInfo>& objects)
{
    return RatingOver(NoAnalyses()).GetPersonMotion(objects);
}

float OdxBestMomentAlgo::GetPoseDiff(const PoseEstimationResult& a, const PoseEstimationResult& b)
{
    return OdxCaptureRating::GetPoseDiff(a, b);
}

float OdxBestMomentAlgo::GetPoseVariance(const std::vector<PoseEstimationResult>& poses)
{
    return OdxCaptureRating::GetPoseVariance(poses);
}

// ---- Action rating ----

int32_t OdxBestMomentAlgo::GetActionRateResult(const std::vector<PoseEstimationResult>& mainPoses,
                                               const std::vector<ActionDetectionResult>& actions,
                                               const std::vector<vq::aiFSResult>& mainFaces, int32_t mainAction,
                                               BestMomentResult& result)
{
    // The main poses, actions and faces are the caller's choice, while the stores are read again
    // here. The rating's own return value is discarded, so callers of this named step cannot learn
    // from it that a path gave no recommendation.
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    (void)RatingOver(analyses).GetActionRateResult(mainPoses, actions, mainFaces, mainAction, result);
    return 0;
}

// Built over the options so that the node's set of valid actions reaches the filter. The vector is
// passed by non-const reference, so callers should not count on it being unchanged.
BestMomentActionType OdxBestMomentAlgo::ActionResultFilter(std::vector<ActionDetectionResult>& actions)
{
    return RatingOver(NoAnalyses()).ActionResultFilter(actions);
}

std::map<std::string, float> OdxBestMomentAlgo::GetPoseStretch(PoseEstimationResult pose)
{
    return OdxCaptureRating::GetPoseStretch(pose);
}

void OdxBestMomentAlgo::ActionRatePostProcess(RateChannels& rates, BestMomentActionType action)
{
    OdxCaptureRating::ActionRatePostProcess(rates, action);
}

void OdxBestMomentAlgo::ActionFramePostProcess(BestMomentResult& result, BestMomentActionType action)
{
    OdxCaptureRating::ActionFramePostProcess(result, action);
}

bool OdxBestMomentAlgo::IsEyeCloseValid(const vq::aiFSResult& face)
{
    return OdxCaptureRating::IsEyeCloseValid(face);
}

float OdxBestMomentAlgo::GetEuclideanDist(float x1, float y1, float x2, float y2)
{
    return OdxCaptureRating::GetEuclideanDist(x1, y1, x2, y2);
}

void OdxBestMomentAlgo::PrintPoseInfo(PoseEstimationResult pose, ActionDetectionResult action)
{
    OdxCaptureRating::PrintPoseInfo(pose, action);
}

// The action raters from here on are static and share one signature, which is what lets
// GetActionFuncMap store their addresses as ActionRater values. They have no node to consult:
// input and output both travel in info.
void OdxBestMomentAlgo::RateActionJumpUp(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionJumpUp(info);
}

void OdxBestMomentAlgo::RateActionBasketballShoot(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionBasketballShoot(info);
}

void OdxBestMomentAlgo::RateActionJumpSplit(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionJumpSplit(info);
}

void OdxBestMomentAlgo::RateActionGolf(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionGolf(info);
}

void OdxBestMomentAlgo::RateActionBasketballLayup(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionBasketballLayup(info);
}

void OdxBestMomentAlgo::RateActionJumpSkateboard(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionJumpSkateboard(info);
}

void OdxBestMomentAlgo::RateActionSoccerKick(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionSoccerKick(info);
}

void OdxBestMomentAlgo::RateActionTennis(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionTennis(info);
}

void OdxBestMomentAlgo::RateActionGeneral(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionGeneral(info);
}

void OdxBestMomentAlgo::RateActionRunning(ActionRatingInfo& info)
{
    OdxCaptureRating::RateActionRunning(info);
}

// The table is built once, on the first call, and handed out as a copy, so a caller may alter its
// map without affecting later calls. Its entries point at this class's forwards, so a change in
// one of them also reaches the ratings that dispatch through the table. A new action needs its own
// entry here, since nothing in this function falls back to the general rater.
std::map<BestMomentActionType, ActionRater> OdxBestMomentAlgo::GetActionFuncMap()
{
    static const std::map<BestMomentActionType, ActionRater> raters = {
        {BM_ACTION_GENERAL, &OdxBestMomentAlgo::RateActionGeneral},
        {BM_ACTION_JUMP_UP, &OdxBestMomentAlgo::RateActionJumpUp},
        {BM_ACTION_BASKETBALL_SHOOT, &OdxBestMomentAlgo::RateActionBasketballShoot},
        {BM_ACTION_JUMP_SPLIT, &OdxBestMomentAlgo::RateActionJumpSplit},
        {BM_ACTION_GOLF, &OdxBestMomentAlgo::RateActionGolf},
        {BM_ACTION_BASKETBALL_LAYUP, &OdxBestMomentAlgo::RateActionBasketballLayup},
        {BM_ACTION_JUMP_SKATEBOARD, &OdxBestMomentAlgo::RateActionJumpSkateboard},
        {BM_ACTION_SOCCER_KICK, &OdxBestMomentAlgo::RateActionSoccerKick},
        {BM_ACTION_TENNIS, &OdxBestMomentAlgo::RateActionTennis},
        {BM_ACTION_RUNNING, &OdxBestMomentAlgo::RateActionRunning},
    };
    return raters;
}

// ---- Face and emotion rating ----

int32_t OdxBestMomentAlgo::GetSingleFaceRateResult(const std::vector<vq::aiFSResult>& mainFaces,
                                                   const std::vector<BestMomemtEmotionType>& emotions,
                                                   const std::vector<FaceStoryInfo>& /*faces*/,
                                                   BestMomentResult& result)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).GetSingleFaceRateResult(mainFaces, emotions, result);
    return 0;
}

// The reverse of the single-face method: the main faces and emotions are ignored and only the full
// face list is passed on, so preparing the other two arguments has no effect on the result.
int32_t OdxBestMomentAlgo::GetMultipleFaceRateResult(const std::vector<vq::aiFSResult>& /*mainFaces*/,
                                                     const std::vector<BestMomemtEmotionType>& /*emotions*/,
                                                     const std::vector<FaceStoryInfo>& faces, BestMomentResult& result)
{
    const OdxCaptureAnalyses analyses = ReadAnalyses();
    RatingOver(analyses).GetMultipleFaceRateResult(faces, result);
    return 0;
}

BestMomemtEmotionType OdxBestMomentAlgo::EmotionResultFilter(std::vector<BestMomemtEmotionType>& emotions)
{
    return OdxCaptureRating::EmotionResultFilter(emotions);
}

BestMomemtEmotionType OdxBestMomentAlgo::GetFaceEmotion(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceEmotion(face);
}

bool OdxBestMomentAlgo::GetFaceEyeClose(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceEyeClose(face);
}

float OdxBestMomentAlgo::GetFaceEyeDist(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceEyeDist(face);
}

float OdxBestMomentAlgo::GetFaceMouthDist(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceMouthDist(face);
}

float OdxBestMomentAlgo::GetFaceMouthOpen(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceMouthOpen(face);
}

float OdxBestMomentAlgo::GetFaceLeftEyeOpen(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceLeftEyeOpen(face);
}

float OdxBestMomentAlgo::GetFaceRightEyeOpen(const vq::aiFSResult& face)
{
    return OdxCaptureRating::GetFaceRightEyeOpen(face);
}

// The landmark list arrives by value and is moved on, which spares a second copy. The emotion
// raters below do the same, and their by-value signature must stay as it is to match the entries
// of GetEmotionFuncMap.
float OdxBestMomentAlgo::GetFaceOcclusion(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return OdxCaptureRating::GetFaceOcclusion(face, std::move(landmarks));
}

std::vector<float> OdxBestMomentAlgo::RateEmotionSmile(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return OdxCaptureRating::RateEmotionSmile(face, std::move(landmarks));
}

std::vector<float> OdxBestMomentAlgo::RateEmotionCry(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return OdxCaptureRating::RateEmotionCry(face, std::move(landmarks));
}

std::vector<float> OdxBestMomentAlgo::RateEmotionSurprise(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return OdxCaptureRating::RateEmotionSurprise(face, std::move(landmarks));
}

std::vector<float> OdxBestMomentAlgo::RateEmotionOther(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return OdxCaptureRating::RateEmotionOther(face, std::move(landmarks));
}

// Needs a rating object, unlike PrintPoseInfo, so the node's options are available to it; no
// history is read just to print a face.
void OdxBestMomentAlgo::PrintFaceInfo(const vq::aiFSResult& face)
{
    RatingOver(NoAnalyses()).PrintFaceInfo(face);
}

// Works like GetActionFuncMap: one constant table, returned by copy, whose keys are the four
// emotions that have a rater. An emotion added to the enum gets no rater until it is listed here.
std::map<BestMomemtEmotionType, EmotionRater> OdxBestMomentAlgo::GetEmotionFuncMap()
{
    static const std::map<BestMomemtEmotionType, EmotionRater> raters = {
        {BM_EMOTION_OTHER, &OdxBestMomentAlgo::RateEmotionOther},
        {BM_EMOTION_SMILE, &OdxBestMomentAlgo::RateEmotionSmile},
        {BM_EMOTION_CRY, &OdxBestMomentAlgo::RateEmotionCry},
        {BM_EMOTION_SURPRISE, &OdxBestMomentAlgo::RateEmotionSurprise},
    };
    return raters;
}

}  // namespace norvi
