#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace versari::transcription {

inline constexpr const char* kSileroVadTarget = "versari::transcription::silero_vad";

// The logger of a module target. One that nobody registered yet writes where the default logger writes,
// so lines reach standard error and the log file whatever set-up ran first.
inline std::shared_ptr<spdlog::logger> module_logger(const std::string& target) {
    if (auto existing = spdlog::get(target)) {
        return existing;
    }
    auto created = spdlog::default_logger()->clone(target);
    try {
        spdlog::register_logger(created);
    } catch (const spdlog::spdlog_ex&) {
        // Another thread registered it first.
        if (auto existing = spdlog::get(target)) {
            return existing;
        }
    }
    return created;
}

}  // namespace versari::transcription
