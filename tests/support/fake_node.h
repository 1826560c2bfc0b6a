// Recording stand-ins for algorithm nodes, registered under a node name for the length
// of a test and replaced by the original creator afterwards.
#ifndef ONDRIX_TESTS_SUPPORT_FAKE_NODE_H
#define ONDRIX_TESTS_SUPPORT_FAKE_NODE_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_host.h"

namespace norvi {
namespace testing {

// Order in which fake nodes were asked to process, shared by all fakes of a test.
class CallJournal {
public:
    void Add(const std::string& entry);
    std::vector<std::string> Entries() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

class FakeNode : public IAINNNode {
public:
    FakeNode(std::string name, CallJournal* journal) : name_(std::move(name)), journal_(journal) {}

    int32_t Init(const AIConfig&, const std::vector<AIModelDescription>&) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;

    int32_t initResult = 0;
    int32_t setListenerResult = 0;
    int32_t processResult = 0;
    std::shared_ptr<IAIListener> listener;
    AIContext lastContext;
    AITensorVec lastInputs;
    uint32_t lastTimeout = 0;
    int processCount = 0;
    // Runs inside Process, for tests that report from a node.
    std::function<void(FakeNode&)> onProcess;

private:
    std::string name_;
    CallJournal* journal_;
};

// Registers FakeNodes under the given names; restores the previous creators on exit.
class ScopedFakeNodes {
public:
    ScopedFakeNodes(const std::vector<std::string>& names, CallJournal* journal,
                    std::function<void(FakeNode&)> configure = nullptr);
    ~ScopedFakeNodes();

    // The most recently created fake of that name, or null.
    std::shared_ptr<FakeNode> Latest(const std::string& name) const;

private:
    struct Saved {
        std::string name;
        AINNNodeCreator creator;
    };
    std::vector<Saved> saved_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<FakeNode>>> created_;
};

// Removes a node name from the factory for the length of a test.
class ScopedMissingNode {
public:
    explicit ScopedMissingNode(const std::string& name);
    ~ScopedMissingNode();

private:
    std::string name_;
    AINNNodeCreator creator_;
};

// Puts `before` in front of a node name's creator for the length of a test: every node of
// that name is still made by the original creator, after `before` has run on the thread
// that asked for it.
class ScopedCreatorHook {
public:
    ScopedCreatorHook(const std::string& name, std::function<void()> before);
    ~ScopedCreatorHook();

private:
    std::string name_;
    AINNNodeCreator creator_;
};

}  // namespace testing
}  // namespace norvi

#endif
