/*
 * Sets up and tears down one client's shared context and guards the copying of its frame metadata.
 * Init clears the metadata, starts the event manager and resets the capture tracker; DeInit undoes
 * this and also empties the buffer cache and the history stores, as far as its release argument
 * says.
 */
#include "common/odx_common_proxy.h"

#include "ai_securec.h"
#include "common/odx_log.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {

OdxCommonProxy::OdxCommonProxy()
{
    if (memset_s(&odxMetadata_, sizeof(odxMetadata_), 0, sizeof(odxMetadata_)) != 0) {
        ODX_LOGE_CV("memset_s failed!");
    }
}

OdxCommonProxy::~OdxCommonProxy()
{
    // Runs with the default kEverything, so a proxy still initialised here empties the stores of
    // all clients. Call DeInit with kOwnCaptures beforehand while others remain.
    DeInit();
}

OdxStatus OdxCommonProxy::Init()
{
    if (inited_) {
        ODX_LOGW("OdxCommonProxy has inited.");
        return OdxStatus::Ok();
    }
    if (InitMetadata() != 0) {
        return OdxStatus::Failed();
    }
    if (InitEventManager() != 0) {
        return OdxStatus::Invalid();
    }
    captureTracker_.Reset();
    // Set last, so an Init that failed earlier can be tried again.
    inited_ = true;
    return OdxStatus::Ok();
}

void OdxCommonProxy::DeInit(OdxHistoryRelease release)
{
    if (!inited_) {
        ODX_LOGW("OdxCommonProxy has not inited.");
        return;
    }
    odxEventManager_.DeInit();
    publicBufMgr_.ClearBufCache();
    if (release == OdxHistoryRelease::kEverything) {
        ClearStatInfo();
    } else {
        ReleaseStatInfo();
    }
    captureTracker_.Reset();
    inited_ = false;
}

void OdxCommonProxy::ClearStatInfo()
{
    ClearAllStatInfo();
}

void OdxCommonProxy::ReleaseStatInfo()
{
    ReleaseClientStatInfo(captureTracker_.Client());
}

OdxMetadata OdxCommonProxy::GetOdxMetadataSnapshot() const
{
    std::lock_guard<std::mutex> lock(metadataMutex_);
    // The copy is made before the lock is released, so a reader never sees a half-written
    // SetOdxMetadata.
    return odxMetadata_;
}

void OdxCommonProxy::SetOdxMetadata(const OdxMetadata& metadata)
{
    std::lock_guard<std::mutex> lock(metadataMutex_);
    odxMetadata_ = metadata;
}

OdxStatus OdxCommonProxy::InitMetadata()
{
    if (memset_s(&odxMetadata_, sizeof(odxMetadata_), 0, sizeof(odxMetadata_)) != 0) {
        ODX_LOGE_CV("memset_s failed!");
        return OdxStatus::Failed();
    }
    return OdxStatus::Ok();
}

OdxStatus OdxCommonProxy::InitEventManager()
{
    if (odxEventManager_.Init() != 0) {
        ODX_LOGE("OdxEventManager init failed.");
        return OdxStatus::Invalid();
    }
    return OdxStatus::Ok();
}

}  // namespace norvi
