/*
 * Connects a script to a service type in the client factory, so that each client made for the type
 * is a new service on the same script.
 */
#include "model_services/scripted_service_registration.h"

#include <utility>

#include "ai_client.h"
#include "model_services/scripted_model_service.h"

namespace norvi {
namespace model_services {

void RegisterScriptedService(const std::string& serviceType, std::shared_ptr<ModelServiceScript> script)
{
    // The provider holds its own reference to the script, which therefore lives at least as long
    // as the provider.
    AIClientFactory::Instance()->RegisterServiceProvider(
        serviceType, [script]() -> std::shared_ptr<IAIServiceClient> { return ScriptedModelService::Create(script); });
}

void UnRegisterScriptedService(const std::string& serviceType)
{
    AIClientFactory::Instance()->UnRegisterServiceProvider(serviceType);
}

ScriptedServiceRegistration::ScriptedServiceRegistration(std::string serviceType)
    : serviceType_(std::move(serviceType)), script_(std::make_shared<ModelServiceScript>())
{
    // Uses the member because the parameter has already been moved from.
    RegisterScriptedService(serviceType_, script_);
}

ScriptedServiceRegistration::~ScriptedServiceRegistration()
{
    UnRegisterScriptedService(serviceType_);
}

}  // namespace model_services
}  // namespace norvi
