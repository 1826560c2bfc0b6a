/*
 * Makes text fit for JSON by copying valid UTF-8 sequences and spelling out the other bytes. The
 * string form walks the text with SequenceLength, and the document form rebuilds a JSON tree by
 * recursion, passing its keys and strings through the string form.
 */
#include "ondrix/bundles/utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace ondrix_cli {
namespace {

// The length of the valid UTF-8 sequence starting at `at` (shortest form, no surrogates,
// at most U+10FFFF), or 0 when the byte there starts none.
size_t SequenceLength(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    // The low and high limits apply to the second byte alone. They exclude overlong forms after E0
    // and F0, surrogates after ED and values past U+10FFFF after F4. So E2 82 AC gives 3, while ED
    // A0 80 gives 0.
    uint8_t low = 0x80;
    uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this also keeps the loop from
    // reading past it.
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string Utf8Text::Escaped(const std::string& text)
{
    std::string escaped;
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = SequenceLength(text, at);
        if (length > 0) {
            escaped.append(text, at, length);
            at += length;
            continue;
        }
        // Four characters and the terminating zero. The cast to uint8_t matters where char is
        // signed: without it FF would print as FFFFFFFF. Going on by a single byte lets a valid
        // sequence right after a stray byte be kept.
        char hex[5];
        std::snprintf(hex, sizeof(hex), "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(text[at])));
        escaped += hex;
        ++at;
    }
    return escaped;
}

nlohmann::ordered_json Utf8Text::Escaped(const nlohmann::ordered_json& document)
{
    if (document.is_string()) {
        return Escaped(document.get_ref<const std::string&>());
    }
    if (document.is_array()) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& element : document) {
            array.push_back(Escaped(element));
        }
        return array;
    }
    if (document.is_object()) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (auto it = document.begin(); it != document.end(); ++it) {
            object[Escaped(it.key())] = Escaped(it.value());
        }
        return object;
    }
    // Numbers, booleans and null hold no text and are returned as they are.
    return document;
}

}  // namespace ondrix_cli
