// The analysis graph of a client, as data. Each node's row says which events of the
// client's bus it consumes and produces and which process-wide history stores it reads and
// writes; each kind of host frame has the ordered list of nodes its Process runs. The
// service dispatches frames from here, the nodes subscribe to their events from here, a
// test holds the real registrations against it and docs/architecture.md draws it.
#ifndef ONDRIX_COMMON_ODX_NODE_TABLE_H
#define ONDRIX_COMMON_ODX_NODE_TABLE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/odx_metadata.h"
#include "common/odx_status.h"

namespace norvi {

class IOdxEventListener;
class OdxEventManager;

// The process-wide history stores (statinfo/odx_stat_stores.h).
enum class OdxStore {
    kFaces,           // FaceStoryStore
    kObjects,         // ObjectDetectionStore
    kPoses,           // PoseEstimationStore
    kActions,         // ActionDetectionStore
    kScenes,          // SceneRecognitionStore
    kSharpness,       // SharpnessStore
    kSobelSharpness,  // SobelSharpnessStore
    kBestMoments,     // BestMomentStore
    kPetLocations,    // PetLocationStore
    kPetAttributes,   // PetAttributeStore
};

// The store's type name, as in statinfo/odx_stat_stores.h.
const char* StoreName(OdxStore store);

// One node's row: its inputs and outputs besides the host frame it may be given.
struct OdxNodeContract {
    const char* node;                   // the name it is registered under (ondrix_constants.h)
    std::vector<const char*> consumes;  // events it subscribes to, in subscription order
    std::vector<const char*> produces;  // events it posts
    std::vector<OdxStore> reads;
    std::vector<OdxStore> writes;
};

// Every node of the library, in the order the service creates them.
const std::vector<OdxNodeContract>& NodeTable();
// The row of a node; null for a name the table does not hold.
const OdxNodeContract* FindNodeContract(const std::string& node);

// Registers `listener` for every event the node's row consumes, in the row's order, under
// the node's name. 0 when every registration was taken.
OdxStatus SubscribeNode(OdxEventManager& bus, const char* node, const std::shared_ptr<IOdxEventListener>& listener);

// The kinds of frame a host hands to the service, each with its own run of nodes.
enum class OdxFrameRoute {
    kPhotoInput,         // inputType 0, whatever the process type
    kSingleImage,        // processType 0
    kCoverImage,         // processType 1 with isCoverImage
    kPeopleCapture,      // processType 1, BestMomentScene 0
    kPetCapture,         // processType 1, BestMomentScene not 0
    kReflectionRemoval,  // processType 2
    kPersonRemoval,      // processType 3
    kNone,               // any other process type: nothing runs
};

// Which frames of a capture a step runs on.
enum class OdxSampling {
    kEveryFrame,
    kPeopleSampled,    // frames on the capture's sampling interval (every third, or fourth)
    kEveryThirdFrame,  // the pet analyses
};

struct OdxFrameStep {
    const char* node;
    OdxSampling sampling;
};

// The route of a frame by its metadata.
OdxFrameRoute FrameRouteOf(const OdxMetadata& metadata);
// The steps of a route, in the order the nodes' Process runs.
const std::vector<OdxFrameStep>& FrameSteps(OdxFrameRoute route);
// The nodes that run for frame `frameNumber` of the route, in order; `peopleInterval` is
// the capture's sampling interval (0: no frame is sampled).
std::vector<std::string> NodesForFrame(OdxFrameRoute route, int32_t frameNumber, int32_t peopleInterval);

}  // namespace norvi

#endif
