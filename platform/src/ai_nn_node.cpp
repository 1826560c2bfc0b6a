/*
 * Keeps a process-wide registry from node name to creator function, and builds nodes by calling
 * the creator found under a name. Methods that touch the map take the same mutex, so libraries can
 * register and unregister while others create nodes.
 */
#include "ai_nn_node.h"

namespace norvi {

AINNNodeFactory* AINNNodeFactory::GetInstance()
{
    // Never destroyed: node libraries unregister from their own static destructors.
    static AINNNodeFactory* instance = new AINNNodeFactory();
    return instance;
}

void AINNNodeFactory::RegisterNNNodeCreator(const AINNNodeDescription& description, AINNNodeCreator creator)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Registering a name again replaces its creator.
    creators_[description.name()] = std::move(creator);
}

void AINNNodeFactory::UnRegisterNNNode(const AINNNodeDescription& description)
{
    std::lock_guard<std::mutex> lock(mutex_);
    creators_.erase(description.name());
}

std::shared_ptr<IAINNNode> AINNNodeFactory::CreateNNNode(const std::string& name)
{
    AINNNodeCreator creator;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = creators_.find(name);
        if (it == creators_.end() || !it->second) {
            return nullptr;
        }
        creator = it->second;
    }
    // Runs on a copy outside the lock, so a node's constructor may call this factory without
    // deadlock.
    return creator();
}

bool AINNNodeFactory::IsRegistered(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Tests the name alone: an entry with an empty creator counts as registered, though
    // CreateNNNode returns null for it.
    return creators_.count(name) > 0;
}

AINNNodeCreator AINNNodeFactory::GetNNNodeCreator(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = creators_.find(name);
    // An unknown name gives an empty function, which the caller must test before calling.
    return it == creators_.end() ? AINNNodeCreator() : it->second;
}

std::vector<std::string> AINNNodeFactory::RegisteredNames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& entry : creators_) {
        names.push_back(entry.first);
    }
    return names;
}

}  // namespace norvi
