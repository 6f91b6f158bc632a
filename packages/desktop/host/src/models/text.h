#pragma once

#include <string>
#include <string_view>

namespace versari::models {

// File names are bytes; the page sees text. Each invalid UTF-8 sequence becomes one U+FFFD.
std::string to_text_lossy(std::string_view bytes);
bool is_valid_text(std::string_view bytes);

}  // namespace versari::models
