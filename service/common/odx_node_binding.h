// Names the client whose nodes the calling thread is making. The service opens a binding
// around making and initialising its nodes; a node's Init takes that client's proxy
// (OdxCommonProxyMgr::GetBoundCommonProxy), so that clients set up at the same moment on
// other host threads cannot take each other's nodes. Bindings nest; each thread has its own.
#ifndef ONDRIX_COMMON_ODX_NODE_BINDING_H
#define ONDRIX_COMMON_ODX_NODE_BINDING_H

#include <memory>

#include "common/odx_common_proxy.h"

namespace norvi {

class OdxNodeBinding {
public:
    explicit OdxNodeBinding(std::shared_ptr<OdxCommonProxy> proxy);
    ~OdxNodeBinding();
    OdxNodeBinding(const OdxNodeBinding&) = delete;
    OdxNodeBinding& operator=(const OdxNodeBinding&) = delete;

    // The proxy of the innermost binding open on this thread; empty when none is.
    static std::shared_ptr<OdxCommonProxy> Current();

private:
    std::shared_ptr<OdxCommonProxy> proxy_;
    OdxNodeBinding* outer_;
};

}  // namespace norvi

#endif
