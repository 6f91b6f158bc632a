#pragma once

// The process plug-in: "plugin:process|restart" starts the running executable anew and ends this process.

#include <memory>

#include "versari/fw/plugin.h"

namespace versari::fw::process {

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::process
