#pragma once

// The updater plug-in (settings only for now): reads {"endpoints": [...], "pubkey": "..."} from the
// configuration's plugin_settings["updater"] and keeps them as managed state.

#include <memory>
#include <string>
#include <vector>

#include "versari/fw/plugin.h"

namespace versari::fw::updater {

struct Settings {
    std::vector<std::string>
        endpoints;  // templates with {{target}}, {{arch}}, {{current_version}}, {{bundle_type}}
    std::string pubkey;
};

std::unique_ptr<Plugin> plugin();

// The settings read at initialisation. Throws fw::Error when the plug-in is not registered.
const Settings& settings(const HostHandle& handle);

}  // namespace versari::fw::updater
