// File names on Linux are bytes, JSON text is UTF-8: a name that is not valid UTF-8 is
// written with each stray byte as the four characters \xNN, so that a document naming it
// can still be written (nlohmann::json refuses to dump invalid UTF-8) and read back.
#ifndef ONDRIX_TOOLS_UTF8_TEXT_H
#define ONDRIX_TOOLS_UTF8_TEXT_H

#include <string>

#include <nlohmann/json.hpp>

namespace ondrix_cli {

class Utf8Text {
public:
    // `text` itself when it is valid UTF-8.
    static std::string Escaped(const std::string& text);
    // The document with every string and every key escaped that way.
    static nlohmann::ordered_json Escaped(const nlohmann::ordered_json& document);
};

}  // namespace ondrix_cli

#endif
