#pragma once

// JSON as it crosses between host and page: key order is kept, so records reach the page with their keys in
// the order they were written.

#include <nlohmann/json.hpp>

namespace versari::fw {

using Json = nlohmann::ordered_json;

}  // namespace versari::fw
