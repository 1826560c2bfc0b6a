/*
 * Registers one provider per model service type and lets every session share them. A provider
 * finds its session through a thread-local pointer, so BindThread must run on a thread before
 * clients are made there; otherwise the provider returns null.
 */
#include "service_router.h"

#include <memory>
#include <string>

#include "ai_client.h"
#include "client_services.h"
#include "model_services/action_detection_service.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "model_services/pose_estimation_service.h"
#include "model_services/scene_recognition_service.h"
#include "model_services/scripted_model_service.h"

namespace norvi {
namespace stress {
namespace {

const char* const kServiceTypes[] = {
    model_services::kFaceStoryServiceType,       model_services::kObjectDetectionServiceType,
    model_services::kSceneRecognitionServiceType, model_services::kPoseEstimationServiceType,
    model_services::kActionDetectionServiceType, model_services::kPetLocationServiceType,
    model_services::kPetAttributeServiceType,
};

// Returning a reference lets the same function read and set the binding. Each thread starts with
// null.
ClientServices*& BoundServices()
{
    thread_local ClientServices* services = nullptr;
    return services;
}

}  // namespace

ServiceRouter::ServiceRouter()
{
    for (const char* type : kServiceTypes) {
        const std::string serviceType = type;
        AIClientFactory::Instance()->RegisterServiceProvider(
            serviceType, [serviceType]() -> std::shared_ptr<IAIServiceClient> {
                // The binding is looked up when a client is made, not at registration, so one
                // provider serves whichever session the calling thread has bound.
                ClientServices* services = BoundServices();
                if (services == nullptr) {
                    return nullptr;
                }
                return model_services::ScriptedModelService::Create(services->ScriptOf(serviceType));
            });
    }
}

ServiceRouter::~ServiceRouter()
{
    for (const char* type : kServiceTypes) {
        AIClientFactory::Instance()->UnRegisterServiceProvider(type);
    }
}

void ServiceRouter::BindThread(ClientServices* services)
{
    // Only the pointer is stored, so the services must stay alive until the thread is bound to
    // others or to null.
    BoundServices() = services;
}

}  // namespace stress
}  // namespace norvi
