// Serving a scripted service type through the host's client factory: every client the
// factory makes for the type is a new ScriptedModelService that follows one shared script.
#ifndef AI_HOST_MODEL_SERVICES_SCRIPTED_SERVICE_REGISTRATION_H
#define AI_HOST_MODEL_SERVICES_SCRIPTED_SERVICE_REGISTRATION_H

#include <memory>
#include <string>

#include "model_services/model_service_script.h"

namespace norvi {
namespace model_services {

// Registers (or replaces) the provider of the service type.
void RegisterScriptedService(const std::string& serviceType, std::shared_ptr<ModelServiceScript> script);
void UnRegisterScriptedService(const std::string& serviceType);

// Serves the type for as long as it lives; unregisters it on destruction. Clients made
// while it lived keep working with the script until they go.
class ScriptedServiceRegistration {
public:
    explicit ScriptedServiceRegistration(std::string serviceType);
    virtual ~ScriptedServiceRegistration();
    ScriptedServiceRegistration(const ScriptedServiceRegistration&) = delete;
    ScriptedServiceRegistration& operator=(const ScriptedServiceRegistration&) = delete;

    const std::string& ServiceType() const { return serviceType_; }
    ModelServiceScript& Script() { return *script_; }
    std::shared_ptr<ModelServiceScript> SharedScript() const { return script_; }

private:
    std::string serviceType_;
    std::shared_ptr<ModelServiceScript> script_;
};

}  // namespace model_services
}  // namespace norvi

#endif
