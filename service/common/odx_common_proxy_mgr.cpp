/*
 * Keeps the proxies of all clients in one list, in registration order, and guards that list with
 * one mutex. A proxy enters the list only after its Init has succeeded, so lookups never meet a
 * half-made one. Callers get shared pointers, so a proxy they hold outlives its removal from the
 * list. Removal de-initialises the proxy while it is still listed, because the list's size decides
 * how much of the shared history goes with it.
 */
#include "common/odx_common_proxy_mgr.h"

#include <algorithm>
#include <new>

#include "common/odx_log.h"
#include "common/odx_node_binding.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {

OdxCommonProxyMgr& OdxCommonProxyMgr::GetInstance()
{
    static OdxCommonProxyMgr instance;
    return instance;
}

OdxCommonProxyMgr::OdxCommonProxyMgr()
{
    ODX_LOGI("Enter.");
    // Proxies clear the history stores when they go: make sure the stores exist before
    // the registry, so that they are destroyed after it at process exit.
    ClearAllStatInfo();
}

OdxCommonProxyMgr::~OdxCommonProxyMgr()
{
    ODX_LOGI("Destroy.");
    commonProxyList.clear();
}

// Call with mutex_ held; the iterator is good only until the list changes.
std::vector<OdxCommonProxyMgr::Entry>::iterator OdxCommonProxyMgr::Find(const std::string& clientId)
{
    return std::find_if(commonProxyList.begin(), commonProxyList.end(),
                        [&](const Entry& entry) { return entry.first == clientId; });
}

std::shared_ptr<OdxCommonProxy> OdxCommonProxyMgr::CreateCommonProxy(const std::string& clientId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ODX_LOGI("Enter, clientId: %s.", clientId.c_str());
    auto it = Find(clientId);
    if (it != commonProxyList.end()) {
        // A repeated create shares the registered proxy and does not run Init again.
        return it->second;
    }
    auto proxy = std::shared_ptr<OdxCommonProxy>(new (std::nothrow) OdxCommonProxy());
    if (proxy == nullptr) {
        ODX_LOGE("OdxCommonProxy create failed, clientId: %s.", clientId.c_str());
        return nullptr;
    }
    if (proxy->Init() != 0) {
        ODX_LOGE("OdxCommonProxy init failed, clientId: %s.", clientId.c_str());
        return nullptr;
    }
    commonProxyList.emplace_back(clientId, proxy);
    return proxy;
}

std::shared_ptr<OdxCommonProxy> OdxCommonProxyMgr::GetCommonProxy(const std::string& clientId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = Find(clientId);
    return it == commonProxyList.end() ? nullptr : it->second;
}

std::shared_ptr<OdxCommonProxy> OdxCommonProxyMgr::GetLastCommonProxy()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (commonProxyList.empty()) {
        ODX_LOGE("commonProxyList is empty.");
        return nullptr;
    }
    return commonProxyList.back().second;
}

std::shared_ptr<OdxCommonProxy> OdxCommonProxyMgr::GetBoundCommonProxy()
{
    // Takes no lock here: the binding belongs to this thread, and GetLastCommonProxy locks mutex_,
    // which is not recursive.
    std::shared_ptr<OdxCommonProxy> bound = OdxNodeBinding::Current();
    return bound != nullptr ? bound : GetLastCommonProxy();
}

void OdxCommonProxyMgr::RemoveCommonProxy(const std::string& clientId)
{
    // Held through DeInit as well, so DeInit must not call back into this registry on this thread.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = Find(clientId);
    if (it == commonProxyList.end()) {
        return;
    }
    // The stores are shared: while other clients remain, they keep their entries and those
    // of no capture, which may be theirs.
    it->second->DeInit(commonProxyList.size() > 1 ? OdxHistoryRelease::kOwnCaptures : OdxHistoryRelease::kEverything);
    // Erased last, so the size tested above still counts this client: 2 means one other remains, 1
    // means this is the last.
    commonProxyList.erase(it);
}

}  // namespace norvi
