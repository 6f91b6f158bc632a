#pragma once

// The text of a page's command message read into JSON.

#include <cstddef>
#include <string_view>

#include "versari/fw/json.h"

namespace versari::fw {

// As parse_json_keeping_duplicates, except that an array of at least kCompactBytesFrom elements that are all
// integers 0..255 arrives as binary (Json::binary), one byte per element instead of a JSON value each (a
// clip's bytes are millions of them); fw::args::read_bytes reads either form.
inline constexpr std::size_t kCompactBytesFrom = 4096;
Json parse_command_message(std::string_view text);

}  // namespace versari::fw
