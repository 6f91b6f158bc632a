#pragma once

// The application's folders, derived from its identifier (e.g. "com.versari.desktop"):
//
//   data folder  $XDG_DATA_HOME/<identifier>           (default ~/.local/share/<identifier>)
//   log folder   $XDG_STATE_HOME/<identifier>/logs     (default ~/.local/state/<identifier>/logs)
//   temp folder  $XDG_RUNTIME_DIR/<identifier>, else <system temp>/<identifier>-<uid>; created with mode 0700
//
// A relative XDG value is ignored, as the XDG rules say. Without the variable and HOME the folder cannot be
// formed: `fw::Error("unknown path")`. None of these create the data or log folder; `temp_dir` creates its
// own.

#include <filesystem>
#include <string_view>

namespace versari::fw::paths {

std::filesystem::path app_data_dir(std::string_view identifier);
std::filesystem::path app_log_dir(std::string_view identifier);
std::filesystem::path temp_dir(std::string_view identifier);

// Creates `dir` and its parents if missing; the last level gets mode 0700, also when it was there with a
// wider one. Throws fw::Error naming the folder.
void create_private_dir(const std::filesystem::path& dir);

}  // namespace versari::fw::paths
