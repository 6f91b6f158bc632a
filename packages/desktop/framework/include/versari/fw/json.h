#pragma once

// JSON as it crosses between host and page: key order is kept, so records reach the page with their keys in
// the order they were written.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace versari::fw {

using Json = nlohmann::ordered_json;

// Parses JSON text like Json::parse, except that a key repeated in one object stays in it as a second entry,
// so that a record reader can refuse the repetition instead of silently keeping one of the values. Lookups
// by key find the first entry. Bad text throws std::invalid_argument with the parser's message.
Json parse_json_keeping_duplicates(std::string_view text);

// The deepest nesting of arrays and objects in JSON text, counted without parsing it, so that text too deep
// for any recursive reader can be refused first. Brackets inside strings do not count.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace versari::fw
