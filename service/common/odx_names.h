// Every context key and event name the library reads or writes, spelled once. The texts
// are what hosts, model services and the nodes of a client exchange, so they never
// change; code names them through these constants only (`make lint` fails on a library
// source that spells one of these texts as a literal). What each node consumes and
// produces under these names is in common/odx_node_table.h.
#ifndef ONDRIX_COMMON_ODX_NAMES_H
#define ONDRIX_COMMON_ODX_NAMES_H

namespace norvi {

// Keys of the contexts: the host's frame context, the events of the bus, the requests to
// the model services and the results handed to the host.
namespace keys {

// ---- Frame keys the host sets ----
constexpr char kClientId[] = "ClientId";
constexpr char kInputType[] = "inputType";
constexpr char kProcessType[] = "processType";
constexpr char kImageWidth[] = "imageWidth";
constexpr char kImageHeight[] = "imageHeight";
constexpr char kImageAngle[] = "imageAngle";
constexpr char kImageFormat[] = "imageFormat";
constexpr char kImageStride[] = "imageStride";
constexpr char kImageFrameNum[] = "imageFrameNum";
constexpr char kFrameNumber[] = "frameNumber";
constexpr char kOriginalWidth[] = "originalWidth";
constexpr char kOriginalHeight[] = "originalHeight";
constexpr char kOriginalAngle[] = "originalAngle";
constexpr char kVideoWidth[] = "videoWidth";
constexpr char kVideoHeight[] = "videoHeight";
constexpr char kVideoAngle[] = "videoAngle";
constexpr char kRefRemoveInputWidth[] = "refRemoveInputWidth";
constexpr char kRefRemoveInputHeight[] = "refRemoveInputHeight";
constexpr char kRefRemoveInputFormat[] = "refRemoveInputFormat";
constexpr char kInputFrameIndex[] = "InputFrameIndex";
constexpr char kIsLastFrame[] = "isLastFrame";
constexpr char kIsCoverImage[] = "isCoverImage";
constexpr char kCoverFrameNumber[] = "coverFrameNumber";
constexpr char kIsSaving[] = "IsSaving";
constexpr char kBestMomentScene[] = "BestMomentScene";
constexpr char kLivephotoVersion[] = "LivephotoVersion";
constexpr char kUsingLowerFreq[] = "usingLowerFreq";
constexpr char kQualityGuard[] = "qualityGuard";
constexpr char kLoadModel[] = "loadModel";

// ---- Keys of the single-image chain ----
constexpr char kPasserbyRemoveProcessStage[] = "PasserbyRemoveProcessStage";
// The stage a reporting node has reached; the flags say whether the next step runs.
constexpr char kSingleImageStage[] = "onSingleImageProcessDone";
constexpr char kReflectionRemovalDone[] = "onReflectionRemovalProcessDone";
constexpr char kSceneRecognitionDone[] = "onSceneRecognitionProcessDone";
constexpr char kObjectDetectionDone[] = "onObjectDetectionProcessDone";

// ---- Keys of the events on a client's bus ----
constexpr char kEventType[] = "EventType";
// Identity of the capture an event's frame belongs to, on events of capture frames.
constexpr char kCaptureId[] = "captureId";
// The analysis an "AnalysisGivenUp" event names, by that analysis's completion event.
constexpr char kGivenUpAnalysis[] = "analysis";
// The photo a horizon event reports on.
constexpr char kHorizonSnapshotId[] = "horizonSnapshotId";

// ---- Keys of the requests to the model services ----
constexpr char kModelFreq[] = "modelFreq";
constexpr char kImageRotation[] = "imageRotation";
constexpr char kIsFaceDetection[] = "isFaceDetectection";
constexpr char kIsFaceDirection[] = "isFaceDirection";
constexpr char kIsFaceClassification[] = "isFaceClassification";
constexpr char kIsFaceLandmarkFull[] = "isFaceLandmarkFull";
constexpr char kIsFaceAttribute[] = "isFaceAttribute";
constexpr char kIsFaceAngle[] = "isFaceAngle";
constexpr char kIsFaceAngleSmooth[] = "isFaceAngleSmooth";
constexpr char kIsFaceBboxSmooth[] = "isFaceBboxSmooth";
constexpr char kIsFaceAttrSmooth[] = "isFaceAttrSmooth";
constexpr char kIsFacePointSmooth[] = "isFacePointSmooth";
constexpr char kIsFaceTracking[] = "isFaceTracking";
constexpr char kEnvLuma[] = "envLuma";
constexpr char kPoseUseObjectBbox[] = "poseUseObjectBbox";
constexpr char kObjectBbox[] = "objectBbox";
constexpr char kObjectBboxLeft[] = "objectBboxLeft";
constexpr char kObjectBboxTop[] = "objectBboxTop";
constexpr char kObjectBboxWidth[] = "objectBboxWidth";
constexpr char kObjectBboxHeight[] = "objectBboxHeight";
constexpr char kPetNum[] = "petNum";
constexpr char kCurIndex[] = "curIndex";
// Item of the scene service's configuration naming the sensor that took the frame.
constexpr char kSensorPosition[] = "SensorPosition";

// ---- Keys of the results handed to the host ----
constexpr char kBestMomentTask[] = "BESTMOMENT_TASK";
constexpr char kBestMomentFrameCount[] = "BestMomentFrameCount";
constexpr char kDisplayFrameCount[] = "DisplayFrameCount";
constexpr char kCaptureSequence[] = "CaptureSequence";
constexpr char kCaptureFirstFrame[] = "CaptureFirstFrame";
constexpr char kCaptureLastFrame[] = "CaptureLastFrame";
constexpr char kPhotoSmartProcessTask[] = "PHOTO_SMART_PROCESS_TASK";
constexpr char kHorizonAdjustResult[] = "HorizonAdjustResult";
constexpr char kBrightnessValue[] = "BrightnessValue";
constexpr char kContrastValue[] = "ContrastValue";
constexpr char kSaturationValue[] = "SaturationValue";

}  // namespace keys

// Names of the events on a client's bus.
namespace events {

constexpr char kObjectsDone[] = "ODProcessDone";
constexpr char kPosesDone[] = "PEProcessDone";
constexpr char kActionsDone[] = "ADProcessDone";
constexpr char kFacesDone[] = "FSProcessDone";
// Faces of a single photo, for enhancement and for reflection removal.
constexpr char kAutoOptimizeFacesDone[] = "AutoOptimizeFSProcessDone";
constexpr char kReflectionRemovalFacesDone[] = "ReflectionRemoveFSProcessDone";
constexpr char kPetLocationsDone[] = "PETLocationDone";
constexpr char kPetAttributesDone[] = "PETAttributeDone";
constexpr char kBestMomentLastFrame[] = "BMLastFrame";
constexpr char kHorizonDone[] = "HDProcessDone";
// A request of a capture that its model service refused: the analysis it would have led to
// (keys::kGivenUpAnalysis) has come to an end for the frame ("frameNumber", "captureId")
// without an answer, so that the capture's rating does not wait for one.
constexpr char kAnalysisGivenUp[] = "AnalysisGivenUp";

}  // namespace events

}  // namespace norvi

#endif
