#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "transcription/result.h"

namespace versari::transcription {

// Parses JSON text keeping every occurrence of a repeated object key, in order, so that a record reader
// can refuse the repetition instead of silently keeping the last value.
Result<nlohmann::ordered_json> parse_json_keeping_duplicates(std::string_view text);

}  // namespace versari::transcription
