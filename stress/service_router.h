// Serves the seven model service types through the host's client factory for every
// client of a stress run: a model client is made for the session whose services the
// calling thread has bound (the client's host thread, where the nodes make their clients).
#ifndef ONDRIX_STRESS_SERVICE_ROUTER_H
#define ONDRIX_STRESS_SERVICE_ROUTER_H

namespace norvi {
namespace stress {

class ClientServices;

class ServiceRouter {
public:
    // Registers the providers with the client factory; unregisters them on destruction.
    ServiceRouter();
    ~ServiceRouter();
    ServiceRouter(const ServiceRouter&) = delete;
    ServiceRouter& operator=(const ServiceRouter&) = delete;

    // The services the calling thread's nodes get from now on; null: none.
    static void BindThread(ClientServices* services);
};

}  // namespace stress
}  // namespace norvi

#endif
