/*
 * Swaps creators in the process-wide node factory for the lifetime of a scope object, so code that
 * asks the factory for a node by name gets a recording fake, no node, or the usual node after a
 * callback. Constructors save the current creator before changing the entry, and destructors put
 * it back. Scopes on the same name must therefore end in reverse order of creation, or an outer
 * scope's replacement comes back after that scope is gone.
 */
#include "support/fake_node.h"

namespace norvi {
namespace testing {

void CallJournal::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
}

std::vector<std::string> CallJournal::Entries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

void CallJournal::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

int32_t FakeNode::Init(const AIConfig&, const std::vector<AIModelDescription>&)
{
    return initResult;
}

int32_t FakeNode::SetListener(std::shared_ptr<IAIListener> newListener)
{
    listener = std::move(newListener);
    return setListenerResult;
}

// The call is recorded before onProcess runs, so the hook sees this frame's context and inputs.
// processResult is read last, so the hook can still choose what this call returns.
int32_t FakeNode::Process(AIContext& context, AITensorVec& inputs, AITensorVec&, uint32_t timeout)
{
    ++processCount;
    lastContext = context;
    lastTimeout = timeout;
    lastInputs = inputs;
    if (journal_ != nullptr) {
        journal_->Add(name_);
    }
    if (onProcess) {
        onProcess(*this);
    }
    return processResult;
}

ScopedFakeNodes::ScopedFakeNodes(const std::vector<std::string>& names, CallJournal* journal,
                                 std::function<void(FakeNode&)> configure)
{
    auto* factory = AINNNodeFactory::GetInstance();
    for (const auto& name : names) {
        saved_.push_back(Saved{name, factory->GetNNNodeCreator(name)});
        AINNNodeDescription description;
        description.set_name(name);
        // Captures this and the raw journal pointer: the scope must outlive use of this creator,
        // and the journal must outlive the nodes' Process calls.
        factory->RegisterNNNodeCreator(description, [this, name, journal, configure]() {
            auto node = std::make_shared<FakeNode>(name, journal);
            // Runs before the lock is taken and before the node is listed, so configure may call
            // Latest, which does not yet return this node.
            if (configure) {
                configure(*node);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // Shared ownership keeps the fake readable after the code under test drops it.
            created_.emplace_back(name, node);
            return std::shared_ptr<IAINNNode>(node);
        });
    }
}

ScopedFakeNodes::~ScopedFakeNodes()
{
    auto* factory = AINNNodeFactory::GetInstance();
    for (const auto& saved : saved_) {
        AINNNodeDescription description;
        description.set_name(saved.name);
        if (saved.creator) {
            factory->RegisterNNNodeCreator(description, saved.creator);
        } else {
            factory->UnRegisterNNNode(description);
        }
    }
}

std::shared_ptr<FakeNode> ScopedFakeNodes::Latest(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Searches newest first: after creating A, B, A, asking for A gives the third node.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        if (it->first == name) {
            return it->second;
        }
    }
    return nullptr;
}

ScopedMissingNode::ScopedMissingNode(const std::string& name) : name_(name)
{
    creator_ = AINNNodeFactory::GetInstance()->GetNNNodeCreator(name);
    AINNNodeDescription description;
    description.set_name(name);
    AINNNodeFactory::GetInstance()->UnRegisterNNNode(description);
}

ScopedMissingNode::~ScopedMissingNode()
{
    if (creator_) {
        AINNNodeDescription description;
        description.set_name(name_);
        AINNNodeFactory::GetInstance()->RegisterNNNodeCreator(description, creator_);
    }
}

ScopedCreatorHook::ScopedCreatorHook(const std::string& name, std::function<void()> before)
    : name_(name), creator_(AINNNodeFactory::GetInstance()->GetNNNodeCreator(name))
{
    AINNNodeDescription description;
    description.set_name(name);
    // A local copy lets the lambda capture the creator by value instead of through this.
    AINNNodeCreator original = creator_;
    AINNNodeFactory::GetInstance()->RegisterNNNodeCreator(description, [original, before]() {
        before();
        return original ? original() : nullptr;
    });
}

ScopedCreatorHook::~ScopedCreatorHook()
{
    AINNNodeDescription description;
    description.set_name(name_);
    if (creator_) {
        AINNNodeFactory::GetInstance()->RegisterNNNodeCreator(description, creator_);
    } else {
        AINNNodeFactory::GetInstance()->UnRegisterNNNode(description);
    }
}

}  // namespace testing
}  // namespace norvi
