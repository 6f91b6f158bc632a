#pragma once

// The process plug-in: "plugin:process|restart" starts a new instance with the same arguments (from an
// AppImage: the image), then ends this one's loop by closing its window, so it exits normally.

#include <memory>
#include <string>
#include <vector>

#include "versari/fw/plugin.h"

namespace versari::fw::process {

// The program and arguments a restart starts.
std::vector<std::string> restart_command();

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::process
