// A client's shared context: frame metadata, frame pool, event bus and the captures its
// pooled frames belong to.
#ifndef ONDRIX_COMMON_ODX_COMMON_PROXY_H
#define ONDRIX_COMMON_ODX_COMMON_PROXY_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/odx_capture_tracker.h"
#include "common/odx_metadata.h"
#include "common/odx_publicbuf_mgr.h"
#include "event/odx_event_manager.h"

#include "common/odx_status.h"

namespace norvi {

// What a client that goes takes out of the process-wide history stores.
enum class OdxHistoryRelease {
    kEverything,   // no other client is left: every entry goes, also those of no capture
    kOwnCaptures,  // other clients remain: only the entries of this client's captures
};

class OdxCommonProxy {
public:
    static constexpr const char* kLogTag = "OdxCommonProxy";

    OdxCommonProxy();
    ~OdxCommonProxy();
    OdxCommonProxy(const OdxCommonProxy&) = delete;
    OdxCommonProxy& operator=(const OdxCommonProxy&) = delete;

    OdxStatus Init();
    void DeInit(OdxHistoryRelease release = OdxHistoryRelease::kEverything);
    // Empties every history store of the process (they are shared by all clients).
    void ClearStatInfo();
    // Drops the entries of this client's captures from every history store.
    void ReleaseStatInfo();

    // The host thread rewrites the metadata for every frame and reads it in place. Code that
    // may run on another thread (answer threads, the result chain) reads a copy with
    // GetOdxMetadataSnapshot; the host writes with SetOdxMetadata, both under the lock.
    OdxMetadata* GetOdxMetadata() { return &odxMetadata_; }
    OdxMetadata GetOdxMetadataSnapshot() const;
    void SetOdxMetadata(const OdxMetadata& metadata);
    // Serialises the host's frames of this client: a service holds it from the frame's
    // metadata until the frame has been handed to the nodes, so that every service fed
    // with this client id, from any thread, sees each frame's metadata as its own.
    std::unique_lock<std::mutex> LockHostCalls() { return std::unique_lock<std::mutex>(hostCallMutex_); }
    PublicBufMgr* GetPublicBufMgr() { return &publicBufMgr_; }
    OdxEventManager* GetOdxEventManager() { return &odxEventManager_; }
    OdxCaptureTracker* GetCaptureTracker() { return &captureTracker_; }
    bool IsInited() const { return inited_; }

private:
    OdxStatus InitMetadata();
    OdxStatus InitEventManager();

    std::atomic<bool> inited_{false};
    std::mutex hostCallMutex_;
    PublicBufMgr publicBufMgr_;
    mutable std::mutex metadataMutex_;
    OdxMetadata odxMetadata_;
    OdxEventManager odxEventManager_;
    OdxCaptureTracker captureTracker_;
};

}  // namespace norvi

#endif
