// Process-wide history store of one analysis: the 75 most recent per-frame results.
#ifndef ONDRIX_STATINFO_ODX_STAT_INFO_H
#define ONDRIX_STATINFO_ODX_STAT_INFO_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/odx_log.h"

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

    void SetInfo(const Result& result, uint32_t frameNumber)
    {
        ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_DEBUG, "OdxStatInfo", "frameNumber: %d.", static_cast<int>(frameNumber));
        Info info{};
        info.frameNumber = frameNumber;
        AssignStatResult(info, result);
        std::lock_guard<std::mutex> lock(mutex_);
        if (infos_.size() >= kCapacity) {
            infos_.pop_front();
        }
        infos_.push_back(std::move(info));
    }

    // The `count` most recent elements, oldest first.
    std::vector<Info> GetInfo(uint32_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = infos_.size();
        size_t start = n < count ? 0 : n - count;
        return std::vector<Info>(infos_.begin() + static_cast<std::ptrdiff_t>(start), infos_.end());
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        infos_.clear();
    }

private:
    OdxStatInfo() = default;

    std::mutex mutex_;
    std::deque<Info> infos_;
};

}  // namespace norvi

#endif
