/*
 * Guards Init, SetListener and Process with a flag settled once in the constructor: without a
 * client from the factory they log and return an error code instead of calling through a null
 * pointer, and with one they pass straight through.
 */
#include "client/v2/ai_client/ai_client.h"

#include "common/odx_log.h"

namespace norvi {

AIClient::AIClient(const std::string& serviceType)
    : client_(AIClientFactory::Instance()->CreateAIClient(serviceType)), serviceType_(serviceType)
{
    inited_ = client_ != nullptr;
    if (!inited_) {
        ODX_LOGE("Create AIClient failed. Service type %s.", serviceType_.c_str());
    }
}

int32_t AIClient::Init(const AIConfig& config, const std::vector<AIModelDescription>& models)
{
    if (!inited_) {
        ODX_LOGE("AIClient is not inited!");
        return 1;
    }
    return client_->Init(config, models);
}

int32_t AIClient::SetListener(std::shared_ptr<IAIListener> listener)
{
    if (!inited_) {
        ODX_LOGE("AIClient is not inited!");
        return 2;
    }
    // The pointer is moved on, so this handle keeps no share in the listener.
    return client_->SetListener(std::move(listener));
}

int32_t AIClient::Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout)
{
    if (!inited_) {
        ODX_LOGE("AIClient is not inited!");
        return 2;
    }
    return client_->Process(context, inputs, outputs, timeout);
}

}  // namespace norvi
