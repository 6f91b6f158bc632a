/*
 * Builds the script by writing the address as JSON, so quotes and backslashes in it are escaped
 * and cannot end the string early.
 */
#include "manifest/page_config.h"

#include <nlohmann/json.hpp>

namespace versari::manifest {

std::string page_config_script(std::string_view api_base_url) {
    const nlohmann::ordered_json config = {{"apiBaseUrl", std::string(api_base_url)}};
    return "Object.defineProperty(window, '__VERSARI_CONFIG__', {value: Object.freeze(" + config.dump() +
           "), writable: false, configurable: false});";
}

}  // namespace versari::manifest
