/*
 * Stores string parameters by key; a missing key reads as an empty string, and adding an existing
 * key overwrites it.
 */
#include "ai_context.h"

namespace norvi {

std::string AIContext::GetPara(const std::string& key) const
{
    auto it = paras_.find(key);
    return it == paras_.end() ? std::string() : it->second;
}

void AIContext::AddPara(const std::string& key, const std::string& value)
{
    paras_[key] = value;
}

}  // namespace norvi
