/**
 * @file ai_nn_node.h
 * @brief Host node interface, result listener and the node factory.
 */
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

/// The tensors of one call, held by shared pointers.
using AITensorVec = std::vector<std::shared_ptr<IAITensor>>;

/**
 * @brief Receives the results of a node (or the answers of a model service).
 *
 * Called on a thread of the caller's choosing, never on the thread of the Process call
 * that led to the result; see docs/embedding.md for what a callback may do.
 */
class IAIListener {
public:
    /// Destroys the listener.
    virtual ~IAIListener() = default;
    /**
     * @brief One result.
     * @param context The result's keys.
     * @param result  0 on success, else the failure of the reporting step.
     * @param outputs The result's tensors (for a capture: one 36-byte tensor).
     */
    virtual void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) = 0;
    /// The service behind the listener went away.
    virtual void OnServiceDied() = 0;
};

/**
 * @brief A node the host creates by name through the node factory.
 *
 * Nodes are always held by shared pointers; a node may hand out weak references to itself.
 * Calling order: Init, SetListener, then Process per frame, all on the host's thread.
 */
class IAINNNode : public std::enable_shared_from_this<IAINNNode> {
public:
    /// Stops the node; no result reaches its listener afterwards.
    virtual ~IAINNNode() = default;
    /**
     * @brief Prepares the node.
     * @param config The node's configuration.
     * @param models The model descriptions (may be empty).
     * @return 0 on success.
     */
    virtual int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) = 0;
    /**
     * @brief Sets the listener that receives the node's results.
     * @param listener The listener; the node keeps a reference.
     * @return 0 on success.
     */
    virtual int32_t SetListener(std::shared_ptr<IAIListener> listener) = 0;
    /**
     * @brief Hands one frame to the node.
     * @param context The frame's keys.
     * @param inputs  The frame's tensors.
     * @param outputs Output tensors; at least one.
     * @param timeout Time allowed, in milliseconds.
     * @return 0 when the frame was taken; results arrive later through the listener.
     */
    virtual int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) = 0;

    /// Whether the host allocates the output tensors (true).
    virtual bool IsPreAllocateOutputMem() { return true; }
    /// The execution mode the node supports (2).
    virtual int32_t GetSupportedExecMode() { return 2; }
    /// Idle time (in seconds) after which the host may release the node; ignored.
    virtual void SetMaxIdleTime(int32_t /*seconds*/) {}
    /// Releases what Init prepared; does nothing by default.
    virtual void UnInit() {}
    /// Resumes an idle node; 0.
    virtual int32_t IdleResume() { return 0; }
    /// Releases an idle node's resources; 0.
    virtual int32_t IdleRelease() { return 0; }
    /// Largest memory use in bytes; 0 when unknown.
    virtual int64_t GetMaxUsedMemory() { return 0; }
    /// Creates output tensors for a frame's keys; 0, creating none by default.
    virtual int32_t CreateOutputTensor(const AIContext& /*context*/, AITensorVec& /*outputs*/) { return 0; }
    /// Whether the node is usable; 0 by default.
    virtual int32_t IsValid() { return 0; }
};

/// What a node class registers under: its name.
class AINNNodeDescription {
public:
    /// Sets the name.
    /// @param name The node's name, for example "OndrixService".
    void set_name(const std::string& name) { name_ = name; }
    /// The name.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

/// Makes a new node of one class; empty when it cannot.
using AINNNodeCreator = std::function<std::shared_ptr<IAINNNode>()>;

/**
 * @brief The host's node factory: node creators by name.
 *
 * One instance per process (in libaihost.so). Libraries register their node classes
 * while they load and unregister them at unload.
 */
class AINNNodeFactory {
public:
    /// The process-wide factory.
    static AINNNodeFactory* GetInstance();

    /**
     * @brief Registers (or replaces) the creator under the description's name.
     * @param description Carries the name.
     * @param creator     Makes the nodes.
     */
    void RegisterNNNodeCreator(const AINNNodeDescription& description, AINNNodeCreator creator);
    /**
     * @brief Forgets the creator of the description's name.
     * @param description Carries the name.
     */
    void UnRegisterNNNode(const AINNNodeDescription& description);
    /**
     * @brief A new node.
     * @param name The node's name, for example "OndrixService".
     * @return The node made by the creator registered under the name; empty when none.
     */
    std::shared_ptr<IAINNNode> CreateNNNode(const std::string& name);
    /**
     * @brief Whether a creator is registered under the name.
     * @param name The node's name.
     */
    bool IsRegistered(const std::string& name);
    /**
     * @brief The creator registered under the name.
     * @param name The node's name.
     * @return The creator; empty when none.
     */
    AINNNodeCreator GetNNNodeCreator(const std::string& name);
    /// Every registered name, in name order.
    std::vector<std::string> RegisteredNames();

private:
    std::mutex mutex_;
    std::map<std::string, AINNNodeCreator> creators_;
};

}  // namespace norvi

#endif
