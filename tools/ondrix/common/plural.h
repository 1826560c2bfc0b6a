// Counted nouns and number lists as the tool prints them: "1 frame", "3 frames", "4, 7, 9".
#ifndef ONDRIX_TOOLS_PLURAL_H
#define ONDRIX_TOOLS_PLURAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondrix_cli {

inline std::string Plural(size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

inline std::string JoinNumbers(const std::vector<int32_t>& numbers, const std::string& none = "none")
{
    std::string text;
    for (int32_t number : numbers) {
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    }
    return text.empty() ? none : text;
}

}  // namespace ondrix_cli

#endif
