// Process-wide history store of one analysis. Each entry remembers the capture it was
// filed for (kNoCapture when it belongs to none); a reader names the capture it reads
// (GetInfoOfCapture) or, inside an OdxCaptureScope, gets the scope's capture, and sees
// only that capture's entries and those of no capture.
// Eviction works per capture so that clients filing at once, or a capture that begins
// before the previous one is rated, never push out each other's entries: every capture
// keeps its 75 newest entries, each client holds the entries of at most kCapturesHeld
// captures (a further capture's first entry drops those of the client's capture that
// began longest ago), and the entries of no capture keep their own 75 newest. A client
// that goes takes its captures' entries with it and leaves every other client's.
#ifndef ONDRIX_STATINFO_ODX_STAT_INFO_H
#define ONDRIX_STATINFO_ODX_STAT_INFO_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "common/odx_log.h"
#include "statinfo/odx_capture_scope.h"

namespace norvi {

// Fills the result field of a history element; elements whose value field has another
// name provide their own overload next to their record.
template <typename Info, typename Result>
inline void AssignStatResult(Info& info, const Result& result)
{
    info.result = result;
}

template <typename Info, typename Result>
class OdxStatInfo {
public:
    // Entries kept per capture, and for no capture.
    static constexpr size_t kCapacity = 75;
    // Captures of one client whose entries are held at once: a capture being rated while
    // the next ones file. A store therefore holds at most kCapturesHeld * kCapacity entries
    // per client and kCapacity of no capture (675 for one client; about 4 MB of face
    // records of ~6 KB). The clients of a slow capture and of fast ones share no places:
    // however many captures the others begin, a client's capture keeps its entries.
    static constexpr size_t kCapturesHeld = 8;

    static OdxStatInfo& GetInstance()
    {
        static OdxStatInfo instance;
        return instance;
    }

    void SetInfo(const Result& result, uint32_t frameNumber, OdxCaptureId capture = kNoCapture)
    {
        ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_DEBUG, "OdxStatInfo", "frameNumber: %d.", static_cast<int>(frameNumber));
        Info info{};
        info.frameNumber = frameNumber;
        AssignStatResult(info, result);
        std::lock_guard<std::mutex> lock(mutex_);
        if (capture != kNoCapture) {
            MakeRoomForCapture(capture);
        }
        std::deque<Entry>& bucket = buckets_[capture];
        bucket.push_back(Entry{std::move(info), nextOrder_++});
        // Keeps the kCapacity newest entries filed under `capture` (or under none).
        if (bucket.size() > kCapacity) {
            bucket.pop_front();
        }
    }

    // The `count` most recent elements the reading thread's capture scope lets it see,
    // oldest first.
    std::vector<Info> GetInfo(uint32_t count) { return GetInfoOfCapture(OdxCaptureScope::Current(), count); }

    // The `count` most recent elements filed for `capture` or for no capture, oldest
    // first; for kNoCapture, the `count` most recent of all. No scope is consulted.
    std::vector<Info> GetInfoOfCapture(OdxCaptureId capture, uint32_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The `count` newest of each visible bucket, merged in the order they were filed.
        std::vector<const Entry*> newest;
        auto take = [&](const std::deque<Entry>& bucket) {
            const size_t taken = std::min<size_t>(bucket.size(), count);
            for (auto it = bucket.end() - static_cast<std::ptrdiff_t>(taken); it != bucket.end(); ++it) {
                newest.push_back(&*it);
            }
        };
        if (capture == kNoCapture) {
            for (const auto& bucket : buckets_) {
                take(bucket.second);
            }
        } else {
            for (OdxCaptureId visible : {capture, kNoCapture}) {
                const auto bucket = buckets_.find(visible);
                if (bucket != buckets_.end()) {
                    take(bucket->second);
                }
            }
        }
        std::sort(newest.begin(), newest.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
        const size_t skipped = newest.size() > count ? newest.size() - count : 0;
        std::vector<Info> infos;
        infos.reserve(newest.size() - skipped);
        for (size_t i = skipped; i < newest.size(); ++i) {
            infos.push_back(newest[i]->info);
        }
        return infos;
    }

    // The entry filed for the frame, looked for among the newest ones: the entries of later
    // frames that were filed while the frame's event waited on a worker (larger frame
    // numbers, smaller ones further back) are stepped over; the walk stops at the first
    // entry that is none of these, so that an entry of the same number from an earlier
    // capture is never taken for the frame's own. Only the entries of `capture` (and those
    // of no capture) are looked at. `any` tells whether the store held anything the capture
    // may see.
    bool FindRecentEntryOfFrame(uint32_t frameNumber, OdxCaptureId capture, Info& entry, bool& any)
    {
        const std::vector<Info> history = GetInfoOfCapture(capture, kCapacity);
        any = !history.empty();
        bool first = true;
        uint32_t later = 0;
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            if (it->frameNumber == frameNumber) {
                entry = *it;
                return true;
            }
            if (it->frameNumber < frameNumber || (!first && it->frameNumber >= later)) {
                return false;
            }
            first = false;
            later = it->frameNumber;
        }
        return false;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buckets_.clear();
        captures_.clear();
    }

    // Drops the entries of every capture of the client; those of no capture and of other
    // clients stay.
    void ReleaseClient(OdxCaptureClient client)
    {
        auto ofClient = [client](OdxCaptureId capture) {
            return capture != kNoCapture && ClientOfCapture(capture) == client;
        };
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto bucket = buckets_.begin(); bucket != buckets_.end();) {
            bucket = ofClient(bucket->first) ? buckets_.erase(bucket) : std::next(bucket);
        }
        captures_.erase(std::remove_if(captures_.begin(), captures_.end(), ofClient), captures_.end());
    }

private:
    OdxStatInfo() = default;

    // A capture filing its first entry takes a place among its client's held captures;
    // when all are taken, the client's capture that began longest ago gives up its entries.
    void MakeRoomForCapture(OdxCaptureId capture)
    {
        if (std::find(captures_.begin(), captures_.end(), capture) != captures_.end()) {
            return;
        }
        const OdxCaptureClient client = ClientOfCapture(capture);
        auto sameClient = [client](OdxCaptureId held) { return ClientOfCapture(held) == client; };
        if (static_cast<size_t>(std::count_if(captures_.begin(), captures_.end(), sameClient)) >= kCapturesHeld) {
            const auto oldest = std::find_if(captures_.begin(), captures_.end(), sameClient);
            const OdxCaptureId dropped = *oldest;
            captures_.erase(oldest);
            buckets_.erase(dropped);
        }
        captures_.push_back(capture);
    }

    struct Entry {
        Info info;
        uint64_t order;  // when it was filed, across all captures
    };

    std::mutex mutex_;
    // The entries of each capture (and of none), oldest first: filing, eviction and reading
    // touch one capture's entries, never those of the other clients.
    std::map<OdxCaptureId, std::deque<Entry>> buckets_;
    uint64_t nextOrder_ = 0;
    std::deque<OdxCaptureId> captures_;  // held captures of every client, in the order they began
};

}  // namespace norvi

#endif
