// The host side of one client: creates "OndrixService" through the node factory, as a
// device host does, initialises it, installs the host listener, feeds frames and waits
// for results; closing the session destroys the service.
#ifndef ONDRIX_TOOLS_HOST_SESSION_H
#define ONDRIX_TOOLS_HOST_SESSION_H

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "ai_host.h"
#include "ondrix/host/host_listener.h"

namespace ondrix_cli {

// The library did not behave as a host needs (no service node, a refused set-up).
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HostSession {
public:
    static constexpr uint32_t kProcessTimeoutMs = 2000;

    HostSession();
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Creates, initialises and listens to the service; throws HostError when it cannot.
    void Open();
    // Hands one frame to the service; returns the service's result code.
    int32_t Process(norvi::AIContext& context, norvi::AITensorVec& inputs);
    bool WaitFor(const std::function<bool(const HostReport&)>& wanted, std::chrono::milliseconds timeout,
                 HostReport& found) const;
    // Destroys the service (its destructor stops the client's work and removes it).
    void Close();

    // A host tensor holding a copy of `bytes` (zeros when null), described as n × c × h × w.
    static std::shared_ptr<norvi::IAITensor> MakeTensor(const uint8_t* bytes, size_t size, int n, int c, int h, int w);
    // The bytes of a tensor made by MakeTensor, to fill in place.
    static uint8_t* Bytes(const std::shared_ptr<norvi::IAITensor>& tensor);

private:
    std::shared_ptr<norvi::IAINNNode> service_;
    std::shared_ptr<HostListener> listener_;
};

}  // namespace ondrix_cli

#endif
