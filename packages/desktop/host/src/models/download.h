#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "models/catalogue.h"
#include "models/download_guard.h"
#include "models/model_folder.h"

namespace versari::models {

inline constexpr std::string_view kDownloadProgressEvent = "download-progress";

// After each piece written: the bytes in the ".part" file so far, and the length the response declared.
struct DownloadProgress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
};
using ProgressCallback = std::function<void(const DownloadProgress&)>;

struct TransferLimits {
    std::chrono::seconds connect_timeout{30};
    // Below `stall_speed` bytes per second for this long, the transfer ends as a stream error: a repository
    // that sends a byte a second would otherwise hold a model of hundreds of megabytes for years.
    std::chrono::seconds stall_time{60};
    long stall_speed = 1024;
    std::size_t receive_buffer = 256 * 1024;
};

// The download command's work: the name checked against the repository's catalogue, the model folder, the
// model's lock, then download_model_file. Throws std::runtime_error with the page's text. Blocks (network
// and disk): run it on the blocking pool.
std::filesystem::path download_whisper_model(DownloadGuard& guard, const AppFolders& folders,
                                             std::string_view name, const ProgressCallback& progress,
                                             const TransferLimits& limits = {});

// As download_whisper_model, without waiting: while another download of the model runs it answers nothing,
// joins that one and hands its outcome to `when_done` (DownloadGuard::enter_or_call).
std::optional<std::filesystem::path> download_whisper_model_unless_running(
    DownloadGuard& guard, const AppFolders& folders, std::string_view name, const ProgressCallback& progress,
    WhenDone when_done, const TransferLimits& limits = {});

// One catalogue model into `dir`: nothing to do when the file there verifies; else the GET into "<file>.part"
// (created only once a 2xx head has arrived), the size and digest check, and one rename over the old file.
// A cut transfer leaves its ".part" (the next one truncates it); a damaged, over-long or stopped one removes
// it. Throws std::runtime_error with the page's text.
std::filesystem::path download_model_file(const std::filesystem::path& dir, const KnownModel& model,
                                          const std::string& url, bool plain_http,
                                          const ProgressCallback& progress, std::stop_token stop,
                                          const TransferLimits& limits = {});

}  // namespace versari::models
