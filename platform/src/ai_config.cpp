/*
 * Holds a list of configuration items that callers append and fill in through a pointer; reading a
 * bad index yields a shared empty item.
 */
#include "ai_config.h"

namespace norvi {

const AIConfig& AIConfig::default_instance()
{
    static const AIConfig instance;
    return instance;
}

const AIConfigItem& AIConfig::items(int index) const
{
    static const AIConfigItem empty;
    if (index < 0 || index >= items_size()) {
        return empty;
    }
    return items_[static_cast<size_t>(index)];
}

AIConfigItem* AIConfig::add_items()
{
    items_.emplace_back();
    return &items_.back();
}

}  // namespace norvi
