#pragma once

#include <string>
#include <string_view>

namespace versari::commands {

// File and device names are bytes; the page sees text. These decide which bytes are text.
bool is_valid_utf8(std::string_view bytes);

// Each invalid sequence becomes one U+FFFD, so the result is always valid UTF-8.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace versari::commands
