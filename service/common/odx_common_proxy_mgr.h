// Process-wide registry of client contexts by client id.
#ifndef ONDRIX_COMMON_ODX_COMMON_PROXY_MGR_H
#define ONDRIX_COMMON_ODX_COMMON_PROXY_MGR_H

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/odx_common_proxy.h"

namespace norvi {

class OdxCommonProxyMgr {
public:
    static constexpr const char* kLogTag = "OdxCommonProxyMgr";

    static OdxCommonProxyMgr& GetInstance();

    // The client's proxy: the registered one, else a new, initialised one.
    std::shared_ptr<OdxCommonProxy> CreateCommonProxy(const std::string& clientId);
    std::shared_ptr<OdxCommonProxy> GetCommonProxy(const std::string& clientId);
    // The most recently registered proxy.
    std::shared_ptr<OdxCommonProxy> GetLastCommonProxy();
    // The proxy a node being initialised on this thread works for: that of the client whose
    // service is making it (OdxNodeBinding), else the most recently registered one.
    std::shared_ptr<OdxCommonProxy> GetBoundCommonProxy();
    // De-initialises the client's proxy and forgets it; the history entries of the other
    // clients stay.
    void RemoveCommonProxy(const std::string& clientId);

private:
    OdxCommonProxyMgr();
    ~OdxCommonProxyMgr();
    OdxCommonProxyMgr(const OdxCommonProxyMgr&) = delete;
    OdxCommonProxyMgr& operator=(const OdxCommonProxyMgr&) = delete;

    using Entry = std::pair<std::string, std::shared_ptr<OdxCommonProxy>>;
    std::vector<Entry>::iterator Find(const std::string& clientId);

    std::mutex mutex_;
    std::vector<Entry> commonProxyList;
};

}  // namespace norvi

#endif
