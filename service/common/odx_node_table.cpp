/*
 * Holds two constant tables and the lookups over them. The node table ties each node to its events
 * and stores, and SubscribeNode turns a row's consumed events into registrations on a client's
 * bus. The route table lists the nodes to run for each kind of frame. For a frame, FrameRouteOf
 * picks the route from the metadata, then NodesForFrame walks that route's steps and keeps those
 * whose sampling rule accepts the frame number. Both tables are built on first use and not changed
 * afterwards, so references into them stay valid.
 */
#include "common/odx_node_table.h"

#include "common/odx_names.h"
#include "event/odx_event_manager.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

// processType values of the frame metadata.
constexpr int32_t kProcessSingleImage = 0;
constexpr int32_t kProcessBestMoment = 1;
constexpr int32_t kProcessReflectionRemoval = 2;
constexpr int32_t kProcessPersonRemoval = 3;
// The pet analyses run on every third frame of a pet capture.
constexpr int32_t kPetFrameInterval = 3;

using S = OdxStore;

// The braces of a row follow the field order of OdxNodeContract: node, consumes, produces, reads,
// writes. An empty pair means none. Events chain the analyses: objects lead to poses and poses to
// actions, while objects also lead to pet locations and those to pet attributes. A node may
// consume an event it produces itself, as the best moment and horizon rows do, which moves that
// work onto the bus.
std::vector<OdxNodeContract> BuildNodeTable()
{
    return {
        {ODX_OBJECT_DETECTION_ALGO, {}, {events::kObjectsDone, events::kAnalysisGivenUp}, {}, {S::kObjects}},
        {ODX_FACE_STORY_ALGO,
         {},
         {events::kFacesDone, events::kAutoOptimizeFacesDone, events::kReflectionRemovalFacesDone,
          events::kAnalysisGivenUp},
         {},
         {S::kFaces}},
        {ODX_POSE_ESTIMATION_ALGO,
         {events::kObjectsDone},
         {events::kPosesDone, events::kAnalysisGivenUp},
         {S::kObjects},
         {S::kPoses}},
        {ODX_ACTION_DETECTION_ALGO,
         {events::kPosesDone},
         {events::kActionsDone, events::kAnalysisGivenUp},
         {S::kPoses},
         {S::kActions}},
        {ODX_BEST_MOMENT_ALGO,
         {events::kFacesDone, events::kActionsDone, events::kPetAttributesDone, events::kAnalysisGivenUp,
          events::kBestMomentLastFrame},
         {events::kBestMomentLastFrame},
         {S::kFaces, S::kObjects, S::kPoses, S::kActions, S::kScenes, S::kSharpness, S::kSobelSharpness,
          S::kPetLocations, S::kPetAttributes},
         {S::kBestMoments}},
        {ODX_SCENE_RECOGNITION_ALGO, {}, {}, {}, {S::kScenes}},
        // The tilt is measured in Process; the result is composed on the bus worker, once the
        // photo's faces are in the face store.
        {ODX_HORIZON_DETECTION_ALGO, {events::kHorizonDone}, {events::kHorizonDone}, {S::kFaces}, {}},
        {ODX_SHARPNESS_ESTIMATION_GLOBAL, {}, {}, {}, {S::kSharpness, S::kSobelSharpness}},
        {ODX_PET_LOCATION_ALGO,
         {events::kObjectsDone},
         {events::kPetLocationsDone, events::kAnalysisGivenUp},
         {S::kObjects},
         {S::kPetLocations}},
        {ODX_PET_ATTRIBUTE_ALGO,
         {events::kPetLocationsDone},
         {events::kPetAttributesDone, events::kAnalysisGivenUp},
         {S::kPetLocations},
         {S::kPetAttributes}},
    };
}

// A route together with its steps in running order.
struct RouteSteps {
    OdxFrameRoute route;
    std::vector<OdxFrameStep> steps;
};

// The kNone entry must stay last, since FrameSteps falls back to the final entry.
std::vector<RouteSteps> BuildFrameRoutes()
{
    using Z = OdxSampling;
    // The first two routes run the same two nodes but in opposite order, so they cannot be merged.
    return {
        {OdxFrameRoute::kPhotoInput,
         {{ODX_FACE_STORY_ALGO, Z::kEveryFrame}, {ODX_SCENE_RECOGNITION_ALGO, Z::kEveryFrame}}},
        {OdxFrameRoute::kSingleImage,
         {{ODX_SCENE_RECOGNITION_ALGO, Z::kEveryFrame}, {ODX_FACE_STORY_ALGO, Z::kEveryFrame}}},
        {OdxFrameRoute::kCoverImage, {{ODX_OBJECT_DETECTION_ALGO, Z::kEveryFrame}}},
        {OdxFrameRoute::kPeopleCapture,
         {{ODX_SCENE_RECOGNITION_ALGO, Z::kPeopleSampled},
          {ODX_OBJECT_DETECTION_ALGO, Z::kEveryFrame},
          {ODX_POSE_ESTIMATION_ALGO, Z::kPeopleSampled},
          {ODX_ACTION_DETECTION_ALGO, Z::kPeopleSampled},
          {ODX_FACE_STORY_ALGO, Z::kPeopleSampled},
          {ODX_SHARPNESS_ESTIMATION_GLOBAL, Z::kEveryFrame},
          {ODX_BEST_MOMENT_ALGO, Z::kEveryFrame}}},
        {OdxFrameRoute::kPetCapture,
         {{ODX_OBJECT_DETECTION_ALGO, Z::kEveryFrame},
          {ODX_PET_LOCATION_ALGO, Z::kEveryThirdFrame},
          {ODX_PET_ATTRIBUTE_ALGO, Z::kEveryThirdFrame},
          {ODX_SHARPNESS_ESTIMATION_GLOBAL, Z::kEveryFrame},
          {ODX_BEST_MOMENT_ALGO, Z::kEveryFrame}}},
        // Neither node is part of this library: the host may register them.
        {OdxFrameRoute::kReflectionRemoval,
         {{ODX_FACE_STORY_ALGO, Z::kEveryFrame}, {ODX_REFLECTION_REMOVAL_ALGO, Z::kEveryFrame}}},
        {OdxFrameRoute::kPersonRemoval, {{ODX_REMOVE_PERSON_ALGO, Z::kEveryFrame}}},
        {OdxFrameRoute::kNone, {}},
    };
}

// Tells whether a step runs on this frame. With a people interval of 4, a people-sampled step runs
// on frames 0, 4 and 8, while an every-third step runs on 0, 3 and 6 whatever that interval is.
bool RunsOn(OdxSampling sampling, int32_t frameNumber, int32_t peopleInterval)
{
    switch (sampling) {
        case OdxSampling::kPeopleSampled:
            // The interval is tested first, so 0 switches the step off instead of dividing by
            // zero.
            return peopleInterval > 0 && frameNumber % peopleInterval == 0;
        case OdxSampling::kEveryThirdFrame:
            return frameNumber % kPetFrameInterval == 0;
        case OdxSampling::kEveryFrame:
            break;
    }
    return true;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new store lacks a name; the empty text
// after it covers values outside the enum.
const char* StoreName(OdxStore store)
{
    switch (store) {
        case OdxStore::kFaces:
            return "FaceStoryStore";
        case OdxStore::kObjects:
            return "ObjectDetectionStore";
        case OdxStore::kPoses:
            return "PoseEstimationStore";
        case OdxStore::kActions:
            return "ActionDetectionStore";
        case OdxStore::kScenes:
            return "SceneRecognitionStore";
        case OdxStore::kSharpness:
            return "SharpnessStore";
        case OdxStore::kSobelSharpness:
            return "SobelSharpnessStore";
        case OdxStore::kBestMoments:
            return "BestMomentStore";
        case OdxStore::kPetLocations:
            return "PetLocationStore";
        case OdxStore::kPetAttributes:
            return "PetAttributeStore";
    }
    return "";
}

const std::vector<OdxNodeContract>& NodeTable()
{
    // Initialisation of a local static is thread-safe, so clients may make the first call at the
    // same moment.
    static const std::vector<OdxNodeContract> kTable = BuildNodeTable();
    return kTable;
}

const OdxNodeContract* FindNodeContract(const std::string& node)
{
    for (const OdxNodeContract& row : NodeTable()) {
        // Compares the text, not the pointer, so a name built at run time matches too.
        if (node == row.node) {
            return &row;
        }
    }
    return nullptr;
}

// Returns -1 for a node without a row, and 0 for a row that consumes nothing, as there is then
// nothing to register.
int32_t SubscribeNode(OdxEventManager& bus, const char* node, const std::shared_ptr<IOdxEventListener>& listener)
{
    const OdxNodeContract* row = FindNodeContract(node);
    if (row == nullptr) {
        return -1;
    }
    int32_t result = 0;
    for (const char* event : row->consumes) {
        if (bus.RegisterEventListener(event, listener, node) != 0) {
            // The loop goes on after a refusal: the remaining events are still registered and the
            // earlier registrations stay, so -1 can mean a partly subscribed node.
            result = -1;
        }
    }
    return result;
}

OdxFrameRoute FrameRouteOf(const OdxMetadata& m)
{
    // Tested before the process type, so a frame with inputType 0 and processType 2 still takes
    // the photo route.
    if (m.inputType == 0) {
        return OdxFrameRoute::kPhotoInput;
    }
    switch (m.processType) {
        case kProcessSingleImage:
            return OdxFrameRoute::kSingleImage;
        case kProcessBestMoment:
            // The cover flag wins over the scene: a cover image of a pet capture gets object
            // detection only, without the pet analyses.
            if (m.isCoverImage) {
                return OdxFrameRoute::kCoverImage;
            }
            return m.bestMomentScene != 0 ? OdxFrameRoute::kPetCapture : OdxFrameRoute::kPeopleCapture;
        case kProcessReflectionRemoval:
            return OdxFrameRoute::kReflectionRemoval;
        case kProcessPersonRemoval:
            return OdxFrameRoute::kPersonRemoval;
        default:
            return OdxFrameRoute::kNone;
    }
}

const std::vector<OdxFrameStep>& FrameSteps(OdxFrameRoute route)
{
    static const std::vector<RouteSteps> kRoutes = BuildFrameRoutes();
    for (const RouteSteps& entry : kRoutes) {
        if (entry.route == route) {
            return entry.steps;
        }
    }
    // Reached only by a value that has no entry; kNone itself is found in the loop. Either way the
    // caller gets an empty list, not a null.
    return kRoutes.back().steps;  // kNone
}

// Example for kPeopleCapture with an interval of 3: frame 6 gives all seven nodes, while frame 4
// leaves a remainder of 1 and gives only object detection, sharpness and best moment, in that
// order. The names come straight from the route, with no check that a node is registered under
// them.
std::vector<std::string> NodesForFrame(OdxFrameRoute route, int32_t frameNumber, int32_t peopleInterval)
{
    std::vector<std::string> names;
    for (const OdxFrameStep& step : FrameSteps(route)) {
        if (RunsOn(step.sampling, frameNumber, peopleInterval)) {
            names.emplace_back(step.node);
        }
    }
    return names;
}

}  // namespace norvi
