#pragma once

#include <string>
#include <string_view>

namespace versari::manifest {

// The user script that hands the page its settings before any of its own code runs:
// `window.__VERSARI_CONFIG__ = { apiBaseUrl }`, frozen, with the validated service origin.
std::string page_config_script(std::string_view api_base_url);

}  // namespace versari::manifest
