// The node the host creates as "OndrixService": builds the client's pipeline, refreshes
// the frame metadata, dispatches every frame to the algorithm nodes and chains the steps
// of a single image.
#ifndef ONDRIX_ONDRIX_SERVICE_H
#define ONDRIX_ONDRIX_SERVICE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_nn_node.h"
#include "common/odx_common_proxy.h"
#include "ondrix.h"

#include "common/odx_status.h"

namespace norvi {

class OndrixListener;

class OndrixService : public IAINNNode {
public:
    static constexpr const char* kLogTag = "OndrixService";

    OndrixService();
    ~OndrixService() override;
    OndrixService(const OndrixService&) = delete;
    OndrixService& operator=(const OndrixService&) = delete;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;

    virtual std::vector<std::string> GetAllAlgoNames();
    virtual std::vector<std::string> SplitFlowAlgoEnable(const AIContext& context);
    virtual OdxStatus SplitFlowAlgoSwitch(const AIContext& context, bool& notify);
    virtual OdxStatus SwitchNextAlgo(const AIContext& context, const std::string& flagKey, const std::string& nextAlgo,
                                     bool& notify);

    // The context Init: builds the pipeline for the client named by "ClientId".
    int32_t Init(AIContext& context);
    void UpdateMetadata(const AIContext& context);
    void UpdateMetadata(const AIConfig& config);
    OdxStatus SetAlgoListener();
    static AINNNodeDescription GetDescription();
    // Waits until every client released inside its own result callback has been removed;
    // false after the timeout.
    static bool WaitForDeferredTeardowns(std::chrono::milliseconds timeout);

    void SelectBestMomentAlgo(std::vector<std::string>& names);
    // The same for a frame whose capture of people samples every `peopleInterval` frames.
    void SelectBestMomentAlgo(std::vector<std::string>& names, int32_t peopleInterval);
    OdxStatus AlgoProcess(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout);
    // AlgoProcess for a frame the host has handed over: its outcome is logged, not returned.
    void StartAnalyses(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout);
    OdxStatus CreateAlgo(const std::string& name);
    AITensorVec CreateIonTensorVec(const AITensorVec& inputs);
    OdxStatus CopyInputData(const std::shared_ptr<IAITensor>& source, const std::shared_ptr<IAITensor>& destination);
    void SetSplitFlowData(const AITensorVec& inputs, const AITensorVec& outputs, uint32_t timeout);
    void ClearSplitFlowData();
    OdxStatus SingleAlgoProcess(const std::string& name);

    // Read-only views for callers that inspect the pipeline.
    std::shared_ptr<OdxCommonProxy> GetCommonProxy() const { return commonProxy_; }
    std::shared_ptr<IAINNNode> GetAlgo(const std::string& name) const;
    bool IsInited() const { return inited_; }

private:
    OdxStatus ProcessSingleImage(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout);
    OdxStatus ProcessPooledFrame(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout);
    // Hands the removal of the client to a thread of its own (released from inside the
    // result callback, whose thread that removal waits for).
    void DeferTeardown();
    // A pooled frame filed under its capture could not be taken: withdrawn from it, and
    // the capture ended when the frame was to end it.
    void RefusePooledFrame(const AIContext& context, OdxCaptureTracker::FrameVerdict& verdict);
    // Ends the capture at the last frame taken when the frame ending it was refused; a
    // capture that took no frame ends without a result.
    void EndCaptureAt(const AIContext& context, const OdxCaptureTracker::FrameVerdict& verdict);
    std::shared_ptr<IAINNNode> FindOrCreateAlgo(const std::string& name);
    AIContext BuildChainContext() const;
    void StoreAlgo(const std::string& name, std::shared_ptr<IAINNNode> node);
    std::map<std::string, std::shared_ptr<IAINNNode>> AlgoMapSnapshot() const;

    // A host may call Process and SetListener from several threads: each call runs whole
    // before the next one (the pipeline is built once, each frame keeps its own metadata).
    std::mutex hostCallMutex_;
    int32_t frameInterval_ = 3;
    std::atomic<bool> stopped_{false};
    std::shared_ptr<OdxCommonProxy> commonProxy_;
    std::string clientId_;
    std::shared_ptr<IAIListener> listener_;
    std::shared_ptr<OndrixListener> odxListener_;
    // Chained steps look nodes up (and may create one) on listener threads while the host
    // thread dispatches frames: the map is locked for each lookup and insertion, never
    // across a node call.
    mutable std::mutex algoMapLock_;
    std::map<std::string, std::shared_ptr<IAINNNode>> algoMap_;
    std::atomic<bool> inited_{false};
    uint32_t sfTimeout_ = 0;
    std::mutex sfInfoLock_;
    AITensorVec sfInputs_;
    AITensorVec sfOutputs_;
};

std::shared_ptr<IAINNNode> NNNode_OndrixService_Creator();

}  // namespace norvi

#endif
