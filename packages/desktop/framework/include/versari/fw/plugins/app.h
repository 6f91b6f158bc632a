#pragma once

// The app plug-in: the page's identity queries and its settings.
// Commands: "plugin:app|version", "name", "identifier" (from the configuration) and "bundle_type" ("appimage"
// when running from an AppImage, else "deb").
// Page settings: `plugin_settings["app"]["pageConfig"]`, when set, reaches every top-level page before its
// own scripts as the frozen `window.__VERSARI_CONFIG__`.

#include <memory>
#include <string>

#include "versari/fw/plugin.h"

namespace versari::fw::app {

// How this installation was installed, from the environment the process runs in.
std::string bundle_type();

// The user script that defines `window.__VERSARI_CONFIG__` as `config`, frozen and read-only.
std::string page_config_script(const Json& config);

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::app
