#pragma once

// What the host is built from: identity, the one window, package information, plug-in settings, and the two
// interfaces through which the page's files and permissions are supplied.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "versari/fw/json.h"
#include "versari/fw/permissions.h"
#include "versari/fw/scheme.h"

namespace versari::fw {

// Where the window's page may open a pop-up (a provider's sign-in, say): http(s) pages on these origins,
// shown in a window of their own without the bridge, which may go on only to those origins and to the exact
// return page.
struct PopupPolicy {
    std::vector<std::string> origins;  // "https://host[:port]"; none: no pop-up opens
    std::string return_url;            // e.g. "versari://localhost/oauth-callback.html", any query
    int width = 540;
    int height = 660;
};

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";  // a path under versari://localhost/
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool decorations = true;
    bool resizable = true;
    bool drag_drop_enabled = true;
    PopupPolicy popups;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the data and log folders (paths.h)
    WindowConfig window;
    PackageInfo package;
    Icon icon;
    Json plugin_settings = Json::object();  // per plug-in name, e.g. {"updater": {"endpoints": [...], ...}}
    std::shared_ptr<const AssetResolver> assets;
    std::shared_ptr<const PermissionCheck> permissions;  // null: nothing granted
#ifdef VERSARI_AUTOMATION
    // Test builds only: WebDriver sessions may drive the window (src/gtk/automation.h).
    bool automation = false;
#endif
};

}  // namespace versari::fw
