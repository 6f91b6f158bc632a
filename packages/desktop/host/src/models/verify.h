#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "models/catalogue.h"

namespace versari::models {

inline constexpr std::size_t kVerifyReadBytes = 1024 * 1024;

// Whether the file is exactly the published one: its length first (so a cut download is refused without
// reading it), then its SHA-256 in 1 MiB reads. Nothing on success, else the page's text, naming the
// catalogue's file name for a wrong length or digest. A stop request ends the pass early with "Verification
// stopped". Blocks: run it on the blocking pool.
std::optional<std::string> verify_model_checksum(const std::filesystem::path& path, const KnownModel& model,
                                                 std::stop_token stop = {});

}  // namespace versari::models
