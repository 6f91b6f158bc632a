#pragma once

// The log plug-in: spdlog behind our own sinks. Every record has a target (a module path such as "versari" or
// "versari::transcription::pipeline"); lines read "[2026-01-31][14:05:09][versari][INFO] message".
//
//   fw::log::get("versari::commands")->warn("[whisper_initialize] {}", text);
//   spdlog::info("Versari {} starting on {}", version, platform);   // the default logger is target "versari"
//
// Until the plug-in is initialised the level filter is Off and nothing is written anywhere. The file output
// rotates: when a line would take the file past `max_file_size`, the oldest "<name>_<time>.log" files are
// deleted until `keep_rotated - 1` remain, the file is renamed to "<name>_<time stamp>.log" (unique within a
// second) and a new file is started. A file that is already full when opened is rotated first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <spdlog/logger.h>

#include "versari/fw/plugin.h"

namespace versari::fw::log {

enum class Level { Trace, Debug, Info, Warn, Error, Off };

struct Stderr {};
// A file "<file_name>.log" in the app's log folder (paths.h); the folder is created.
struct LogDir {
    std::string file_name;
};
// A file "<file_name>.log" in `folder`; the folder is created.
struct Folder {
    std::filesystem::path folder;
    std::string file_name;
};
using Output = std::variant<Stderr, LogDir, Folder>;

struct Config {
    std::vector<Output> outputs;
    Level level = Level::Info;
    std::uint64_t max_file_size = 40'000;
    std::size_t keep_rotated = 5;
};

// Initialisation opens the outputs; an unresolvable or unwritable folder or file throws fw::Error.
std::unique_ptr<Plugin> plugin(Config config);

// The logger of a target; created on first use, sharing the plug-in's outputs. Any thread.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Whether records of `level` are written (false for every level before the plug-in is initialised).
bool enabled(Level level);

// Flushes every output (the panic path calls it before exit 101).
void flush();

}  // namespace versari::fw::log
