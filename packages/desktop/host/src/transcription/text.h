#pragma once

#include <string>
#include <string_view>

namespace versari::transcription {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Byte offset of the first invalid sequence, or text.size() when the whole text is valid.
std::size_t utf8_error_offset(std::string_view text);

// Removes Unicode white space (the White_Space property) at both ends; the text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Removes Unicode white space at the end only.
std::string_view trim_end_white_space(std::string_view text);

// True when the text is empty or consists of Unicode white space only.
bool is_blank(std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD, so that a path or a library's message can be shown.
std::string to_displayable_utf8(std::string_view bytes);

// Control characters shown as "\n", "\u0000": a line for the log that cannot start another.
std::string escape_control_characters(std::string_view text);

}  // namespace versari::transcription
