// Puts the result keys of a photo into words: what "PHOTO_SMART_PROCESS_TASK" asks the host
// to do, the enhancement values, the horizon angle and the scene that decided.
#ifndef ONDRIX_TOOLS_PHOTO_KEYS_H
#define ONDRIX_TOOLS_PHOTO_KEYS_H

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrix_cli {

class PhotoKeys {
public:
    // The task code's meaning, e.g. "5" → "straighten the horizon"; empty for an unknown code.
    static std::string TaskName(const std::string& code);
    static nlohmann::ordered_json Decode(const std::map<std::string, std::string>& keys,
                                         const std::vector<std::string>& scenes);
    // The same as lines of text.
    static std::vector<std::string> Describe(const std::map<std::string, std::string>& keys,
                                             const std::vector<std::string>& scenes);
};

}  // namespace ondrix_cli

#endif
