#pragma once

#include <filesystem>
#include <string_view>

namespace versari::commands {

// Writes `contents` to `target` without ever leaving it half written: the bytes go to a temporary file in
// the target's folder, are flushed to disk and then renamed over the target (over a symlink's final target,
// so the link survives). An existing file keeps its mode. On failure the old file is untouched and the
// temporary file is gone. Throws std::system_error whose code carries the operating system's reason.
void replace_file_contents(const std::filesystem::path& target, std::string_view contents);

}  // namespace versari::commands
