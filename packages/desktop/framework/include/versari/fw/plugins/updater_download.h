#pragma once

// Downloads an update package over http(s) into a private folder, reporting Started (with the announced
// length, if any), Progress (each chunk's length) and Finished. Any failure, a package over the size limit
// or a stop request leaves no file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace versari::fw::updater {

struct DownloadEvent {
    enum class Kind { Started, Progress, Finished } kind;
    std::optional<std::uint64_t> content_length;  // Started
    std::size_t chunk_length = 0;                 // Progress
};

inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

// Returns the downloaded file's path inside `folder`. Throws fw::Error with the failure's text
// ("Update URL must use http or https", "Download stopped", curl's own text).
std::filesystem::path download_package(const std::string& url, const std::filesystem::path& folder,
                                       const std::function<void(const DownloadEvent&)>& on_event,
                                       std::stop_token stop, std::uint64_t max_bytes = kMaxPackageBytes);

}  // namespace versari::fw::updater
