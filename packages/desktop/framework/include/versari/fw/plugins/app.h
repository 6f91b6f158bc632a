#pragma once

// The app plug-in: the page's identity queries and its settings.
// Commands: "plugin:app|version", "name", "identifier" (from the configuration) and "bundle_type" (below;
// null for a build run from its folder).
// Page settings: `plugin_settings["app"]["pageConfig"]`, when set, reaches every top-level page before its
// own scripts as the frozen `window.__VERSARI_CONFIG__`.

#include <memory>
#include <optional>
#include <string>

#include "versari/fw/plugin.h"

namespace versari::fw::app {

// How this installation was installed: "appimage" when started from an AppImage (the runtime sets APPIMAGE);
// else the kind the build was made for (VERSARI_BUNDLE_TYPE: "deb" for the Debian package); else none, for a
// build run from its folder, which no package manager installed. Test builds stand in for the Debian package
// when VERSARI_TEST_BUNDLE_TYPE is "deb", since none is built here.
std::optional<std::string> bundle_type();

// The user script that defines `window.__VERSARI_CONFIG__` as `config`, frozen and read-only.
std::string page_config_script(const Json& config);

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::app
