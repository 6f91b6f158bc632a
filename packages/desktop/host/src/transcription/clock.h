#pragma once

#include <chrono>
#include <cstdint>

namespace versari::transcription {

// The two clocks of the pipeline, injectable so that tests can set the wall clock before 1970 or let
// exactly 5 s pass.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point wall_now() const = 0;
    virtual std::chrono::steady_clock::time_point mono_now() const = 0;
};

class SystemClock final : public Clock {
  public:
    std::chrono::system_clock::time_point wall_now() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point mono_now() const override {
        return std::chrono::steady_clock::now();
    }
};

// Milliseconds since 1970-01-01 UTC, rounded down; 0 for a time before 1970.
inline std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    if (since_epoch.count() < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// Whole milliseconds from `from` to `to`, 0 when `to` is earlier.
inline std::uint64_t whole_millis_between(std::chrono::steady_clock::time_point from,
                                          std::chrono::steady_clock::time_point to) {
    if (to <= from) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace versari::transcription
