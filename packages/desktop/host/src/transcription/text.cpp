/*
 * Decodes UTF-8 strictly, one code point at a time, and builds validation, trimming and repair on
 * that single decoder. The trimming functions return views into the caller's bytes, which must
 * outlive them, while repair and escaping build new strings. Escaping alone works on plain bytes
 * without decoding.
 */
#include "transcription/text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace versari::transcription {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Gives the code point at pos, or nothing if the bytes there are malformed; pos must be inside the
// text. For E2 82 AC the lead leaves 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
// 0x20AC, with length 3.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. Anything below it is an overlong form: C0 80
    // decodes to 0, under 0x80, and is refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up.
        return std::nullopt;
    }
    // Checked before the continuation bytes are read, which would otherwise run past the end.
    if (pos + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Four bytes can encode more than Unicode has: F4 90 80 80 gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{cp, length};
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The range stops before U+200B, the zero-width space, which is not white space here.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Start of the code point that ends just before `end` (the text is valid UTF-8).
std::size_t previous_start(std::string_view text, std::size_t end) {
    // Needs end > 0. Continuation bytes look like 10xxxxxx, so stepping back over them lands on
    // the lead byte.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

}  // namespace

std::size_t utf8_error_offset(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = decode_at(text, pos);
        if (!decoded) {
            return pos;
        }
        pos += decoded->length;
    }
    return text.size();
}

bool is_valid_utf8(std::string_view text) { return utf8_error_offset(text) == text.size(); }

std::string_view trim_end_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = previous_start(text, end);
        const auto decoded = decode_at(text, start);
        if (!decoded || !is_white_space(decoded->code_point)) {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = decode_at(text, begin);
        if (!decoded || !is_white_space(decoded->code_point)) {
            break;
        }
        begin += decoded->length;
    }
    std::size_t end = text.size();
    // Stopping at begin keeps the two scans from crossing; text that is all white space comes out
    // empty.
    while (end > begin) {
        const std::size_t start = previous_start(text, end);
        const auto decoded = decode_at(text, start);
        if (!decoded || !is_white_space(decoded->code_point)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string to_displayable_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (const auto decoded = decode_at(bytes, pos)) {
            out.append(bytes.substr(pos, decoded->length));
            pos += decoded->length;
        } else {
            // One replacement for each byte that fails, then decoding resumes at the next byte, so
            // a good character after a broken sequence survives: E2 82 41 becomes two replacements
            // and "A".
            out.append("\xEF\xBF\xBD");
            ++pos;
        }
    }
    return out;
}

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they are copied, which keeps multi-byte sequences whole.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace versari::transcription
