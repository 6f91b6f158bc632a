#pragma once

// Whether the previous run ended cleanly: a marker file in the log folder exists while the host runs, and
// only a clean exit removes it.

#include <filesystem>

namespace versari::host {

inline constexpr const char* kRunMarkerName = "versari.running";

// Writes this run's marker; true when an earlier run's marker was still there.
bool begin_run_record(const std::filesystem::path& log_dir);

// Removes the marker.
void end_run_record(const std::filesystem::path& log_dir);

}  // namespace versari::host
