/*
 * Makes text fit for a single log or message line: control characters become visible escapes, and
 * anything past 200 characters is replaced by a note with the full size in bytes.
 */
#include "versari/fw/error.h"

#include <cstdio>

namespace versari::fw {

std::string page_value(std::string_view text) {
    constexpr std::size_t kMaxChars = 200;
    std::string out;
    std::size_t chars = 0;
    std::size_t at = 0;
    // Counts characters, not bytes, so the loop ends right after the lead byte of the 200th one
    // and may leave its continuation bytes for the loop below.
    for (; at < text.size() && chars < kMaxChars; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        // A continuation byte is part of the character before it.
        if ((c & 0xC0) != 0x80) ++chars;
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    // The rest of a character the cut came inside.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) out += text[at++];
    if (at < text.size()) out += "… (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace versari::fw
