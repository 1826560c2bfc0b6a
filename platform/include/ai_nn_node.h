// Host node interface, result listener and the node factory.
#ifndef AI_HOST_AI_NN_NODE_H
#define AI_HOST_AI_NN_NODE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_config.h"
#include "ai_context.h"
#include "ai_tensor.h"

namespace norvi {

using AITensorVec = std::vector<std::shared_ptr<IAITensor>>;

class IAIListener {
public:
    virtual ~IAIListener() = default;
    virtual void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) = 0;
    virtual void OnServiceDied() = 0;
};

// Nodes are always held by shared pointers; a node may hand out weak references to itself.
class IAINNNode : public std::enable_shared_from_this<IAINNNode> {
public:
    virtual ~IAINNNode() = default;
    virtual int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) = 0;
    virtual int32_t SetListener(std::shared_ptr<IAIListener> listener) = 0;
    virtual int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) = 0;

    virtual bool IsPreAllocateOutputMem() { return true; }
    virtual int32_t GetSupportedExecMode() { return 2; }
    virtual void SetMaxIdleTime(int32_t /*seconds*/) {}
    virtual void UnInit() {}
    virtual int32_t IdleResume() { return 0; }
    virtual int32_t IdleRelease() { return 0; }
    virtual int64_t GetMaxUsedMemory() { return 0; }
    virtual int32_t CreateOutputTensor(const AIContext& /*context*/, AITensorVec& /*outputs*/) { return 0; }
    virtual int32_t IsValid() { return 0; }
};

class AINNNodeDescription {
public:
    void set_name(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

using AINNNodeCreator = std::function<std::shared_ptr<IAINNNode>()>;

class AINNNodeFactory {
public:
    static AINNNodeFactory* GetInstance();

    // Registers (or replaces) the creator under the description's name.
    void RegisterNNNodeCreator(const AINNNodeDescription& description, AINNNodeCreator creator);
    void UnRegisterNNNode(const AINNNodeDescription& description);
    // The node made by the creator registered under the name; empty when none.
    std::shared_ptr<IAINNNode> CreateNNNode(const std::string& name);
    bool IsRegistered(const std::string& name);
    // The creator registered under the name; empty when none.
    AINNNodeCreator GetNNNodeCreator(const std::string& name);
    std::vector<std::string> RegisteredNames();

private:
    std::mutex mutex_;
    std::map<std::string, AINNNodeCreator> creators_;
};

}  // namespace norvi

#endif
