// Tells the host whether a single photo is tilted and by how much; without a horizon it
// suggests brightness, contrast and saturation from the photo's face result. The tilt is
// measured in Process; the result is composed on the client's event worker.
#ifndef ONDRIX_HORIZON_DETECTION_ODX_HORIZON_DETECTION_ALGO_H
#define ONDRIX_HORIZON_DETECTION_ODX_HORIZON_DETECTION_ALGO_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "ai_nn_node.h"
#include "common/odx_common_proxy.h"
#include "common/odx_names.h"

#include "common/odx_status.h"

namespace norvi {

class HorizonDetectionEventListner;

class OdxHorizonDetectionAlgo : public IAINNNode {
public:
    static constexpr const char* kLogTag = "OdxHorizonDetectionAlgo";
    // Event parameter naming the photo state an event reports.
    static constexpr const char* kSnapshotKey = keys::kHorizonSnapshotId;

    OdxHorizonDetectionAlgo() = default;
    ~OdxHorizonDetectionAlgo() override;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;
    static AINNNodeDescription GetDescription();

    // The state of one photo, as the event for it must report it.
    struct PhotoState {
        bool hasHorizon = false;
        float rotAngle = 0.0f;
        AITensorVec inputs;
        // The client's process type when the photo was processed: the host rewrites the
        // metadata for the next frame while the worker may still report this one.
        int32_t processType = 0;
    };

    // Composes the result of the photo whose event carries this context and hands it to
    // the listener (on the event worker).
    OdxStatus HandleHorizonEvent(const AIContext& eventContext);

private:
    void MeasureTilt(const AITensorVec& inputs);
    OdxStatus PostPhotoState();
    PhotoState TakeSnapshot(const AIContext& eventContext);
    bool AddFaceAdjustments(AIContext& result, int32_t processType);

    std::shared_ptr<IAIListener> listener_;
    bool hasHorizon_ = false;
    float rotAngle_ = 0.0f;
    AITensorVec inputs_;
    int32_t processType_ = 0;
    std::shared_ptr<HorizonDetectionEventListner> eventListener_;
    bool inited_ = false;
    std::shared_ptr<OdxCommonProxy> commonProxy_;

    // Process (service or chain thread) writes the photo state, the event worker reads it:
    // each posted event names a snapshot of the state its Process produced, so a later
    // photo cannot change what an earlier event reports. The mutex also guards listener_,
    // which the host may replace while the worker reports: the worker calls its own copy.
    std::mutex stateMutex_;
    std::map<uint64_t, PhotoState> snapshots_;
    uint64_t nextSnapshotId_ = 0;
};

std::shared_ptr<IAINNNode> NNNode_OdxHorizonDetectionAlgo_Creator();

}  // namespace norvi

#endif
