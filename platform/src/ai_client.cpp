/*
 * Keeps a map from service type to provider and creates clients by calling the matching provider.
 * One mutex guards the map in every method that touches it.
 */
#include "ai_client.h"

namespace norvi {

AIClientFactory* AIClientFactory::Instance()
{
    static AIClientFactory* instance = new AIClientFactory();
    return instance;
}

std::shared_ptr<IAIServiceClient> AIClientFactory::CreateAIClient(const std::string& serviceType)
{
    AIServiceProvider provider;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = providers_.find(serviceType);
        // An unknown type and an empty provider both give a null client.
        if (it == providers_.end() || !it->second) {
            return nullptr;
        }
        provider = it->second;
    }
    // Called on a copy after the lock is released, so a provider may use the factory itself
    // without deadlock.
    return provider();
}

void AIClientFactory::RegisterServiceProvider(const std::string& serviceType, AIServiceProvider provider)
{
    std::lock_guard<std::mutex> lock(mutex_);
    providers_[serviceType] = std::move(provider);
}

void AIClientFactory::UnRegisterServiceProvider(const std::string& serviceType)
{
    std::lock_guard<std::mutex> lock(mutex_);
    providers_.erase(serviceType);
}

void AIClientFactory::ClearServiceProviders()
{
    std::lock_guard<std::mutex> lock(mutex_);
    providers_.clear();
}

}  // namespace norvi
