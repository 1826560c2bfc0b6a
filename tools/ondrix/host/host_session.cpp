#include "ondrix/host/host_session.h"

#include <cstring>
#include <string>

namespace ondrix_cli {
namespace {

constexpr const char* kServiceName = "OndrixService";
constexpr uint32_t kResultTensorBytes = 36;

}  // namespace

HostSession::HostSession() : listener_(std::make_shared<HostListener>()) {}

HostSession::~HostSession()
{
    Close();
}

std::shared_ptr<norvi::IAITensor> HostSession::MakeTensor(const uint8_t* bytes, size_t size, int n, int c, int h,
                                                          int w)
{
    auto tensor = norvi::AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer");
    auto buffer = std::dynamic_pointer_cast<norvi::AINeuralNetworkBuffer>(tensor);
    if (buffer == nullptr) {
        throw HostError("the host tensor factory made no tensor");
    }
    const auto description = norvi::AINeuralNetworkBuffer::GetDescription(
        std::to_string(size), "0", std::to_string(n), std::to_string(c), std::to_string(h), std::to_string(w));
    if (!buffer->Init(description)) {
        throw HostError("a host tensor of " + std::to_string(size) + " bytes could not be made");
    }
    if (bytes != nullptr && size > 0) {
        std::memcpy(buffer->GetBuffer(), bytes, size);
    }
    return tensor;
}

uint8_t* HostSession::Bytes(const std::shared_ptr<norvi::IAITensor>& tensor)
{
    auto buffer = std::dynamic_pointer_cast<norvi::AINeuralNetworkBuffer>(tensor);
    return buffer == nullptr ? nullptr : static_cast<uint8_t*>(buffer->GetBuffer());
}

void HostSession::Open()
{
    service_ = norvi::AINNNodeFactory::GetInstance()->CreateNNNode(kServiceName);
    if (service_ == nullptr) {
        throw HostError(std::string("the library registers no \"") + kServiceName + "\" node");
    }
    const int32_t init = service_->Init(norvi::AIConfig::default_instance(), {});
    if (init != 0) {
        throw HostError(std::string(kServiceName) + " Init returned " + std::to_string(init));
    }
    const int32_t listen = service_->SetListener(listener_);
    if (listen != 0) {
        throw HostError(std::string(kServiceName) + " SetListener returned " + std::to_string(listen));
    }
}

int32_t HostSession::Process(norvi::AIContext& context, norvi::AITensorVec& inputs)
{
    norvi::AITensorVec outputs{MakeTensor(nullptr, kResultTensorBytes, 1, 1, 1, kResultTensorBytes)};
    return service_->Process(context, inputs, outputs, kProcessTimeoutMs);
}

bool HostSession::WaitFor(const std::function<bool(const HostReport&)>& wanted, std::chrono::milliseconds timeout,
                          HostReport& found) const
{
    return listener_->WaitFor(wanted, timeout, found);
}

void HostSession::Close()
{
    service_.reset();
}

}  // namespace ondrix_cli
