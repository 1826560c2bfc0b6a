// Process-wide history store of one analysis: the 75 most recent per-frame results (and
// those of a capture being rated while the next one begins, see KeptForRating). Each
// entry remembers the capture it was filed for (kNoCapture when it belongs to none); a
// thread reading inside an OdxCaptureScope sees only that capture's entries and those of
// no capture.
#ifndef ONDRIX_STATINFO_ODX_STAT_INFO_H
#define ONDRIX_STATINFO_ODX_STAT_INFO_H

#include <cstdint>
#include <deque>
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
    static constexpr size_t kCapacity = 75;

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
        infos_.push_back(Entry{std::move(info), capture});
        while (infos_.size() > kCapacity && !KeptForRating()) {
            infos_.pop_front();
        }
    }

    // The `count` most recent elements, oldest first.
    std::vector<Info> GetInfo(uint32_t count)
    {
        const OdxCaptureId scope = OdxCaptureScope::Current();
        std::lock_guard<std::mutex> lock(mutex_);
        auto visible = [scope](const Entry& entry) {
            return scope == kNoCapture || entry.capture == scope || entry.capture == kNoCapture;
        };
        // Walk back to the oldest of the `count` newest visible entries, then copy forward.
        auto start = infos_.end();
        for (uint32_t found = 0; start != infos_.begin() && found < count;) {
            --start;
            if (visible(*start)) {
                ++found;
            }
        }
        std::vector<Info> newest;
        for (auto it = start; it != infos_.end(); ++it) {
            if (visible(*it)) {
                newest.push_back(it->info);
            }
        }
        return newest;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        infos_.clear();
    }

private:
    OdxStatInfo() = default;

    // Beyond the 75 newest entries, the oldest entry stays while it belongs to the capture
    // just before the newest one: a capture that has ended is still rated on its entries
    // while the next one files its first (at most twice the capacity is held).
    bool KeptForRating() const
    {
        const OdxCaptureId oldest = infos_.front().capture;
        if (oldest == kNoCapture || infos_.size() > 2 * kCapacity) {
            return false;
        }
        OdxCaptureId newer = kNoCapture;
        for (auto it = infos_.rbegin(); it != infos_.rend(); ++it) {
            if (it->capture == kNoCapture || it->capture == newer) {
                continue;
            }
            if (it->capture == oldest) {
                return newer != kNoCapture;  // kept only as the capture before the newest
            }
            if (newer != kNoCapture) {
                return false;  // two newer captures came after it
            }
            newer = it->capture;
        }
        return false;
    }

    struct Entry {
        Info info;
        OdxCaptureId capture;
    };

    std::mutex mutex_;
    std::deque<Entry> infos_;
};

}  // namespace norvi

#endif
