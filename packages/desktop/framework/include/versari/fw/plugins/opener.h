#pragma once

// The opener plug-in: opens addresses and reveals files with the desktop's default handler.
// Commands: "plugin:opener|open_url" {url} (the URL must lie in the permission scope of "opener"),
// "plugin:opener|reveal_item_in_dir" {path}.
// With `open_links_on_click`, every page gets a script: a plain left click on a link with target "_blank",
// or a click with Ctrl or Shift, to an http:, https:, mailto: or tel: address is not followed in the window;
// the address goes to open_url instead.

#include <filesystem>
#include <memory>
#include <string>

#include "versari/fw/plugin.h"

namespace versari::fw::opener {

class Opener {
  public:
    virtual ~Opener() = default;
    // Throw fw::Error with the system's text on failure.
    virtual void open_url(const std::string& url) = 0;
    // Opens a file or folder itself with its default application (a folder: the file manager).
    virtual void open_path(const std::filesystem::path& path) = 0;
    // Shows the item selected in its folder, where the file manager supports it; else opens the folder.
    virtual void reveal(const std::filesystem::path& path) = 0;
};

// GIO's default handlers.
std::shared_ptr<Opener> system_opener();

struct Options {
    bool open_links_on_click = false;
    std::shared_ptr<Opener> opener;  // null: system_opener()
};

std::unique_ptr<Plugin> plugin(Options options);

// The opener the plug-in uses (managed state), for host commands such as open_log_folder.
Opener& from(const HostHandle& handle);

}  // namespace versari::fw::opener
