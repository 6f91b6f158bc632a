#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "transcription/resampler.h"

namespace versari::transcription {

// Turns chunks at the device rate into 30 ms frames at 16 kHz. The converter returns a varying number of
// samples per chunk, so what is left short of a frame waits for the next chunk instead of being thrown
// away (at 22,050 Hz about one frame in 500 would vanish, at 11,025 Hz every frame).
class FrameCutter {
  public:
    static constexpr std::size_t kFrame = 480;

    FrameCutter(std::uint32_t device_rate, std::size_t chunk_length);

    // Converts one chunk and calls `on_frame` for every whole frame now available.
    void push_chunk(std::span<const float> chunk,
                    const std::function<void(std::span<const float>)>& on_frame);

    bool resampling() const { return resampler_.has_value(); }

  private:
    std::optional<Resampler> resampler_;
    std::vector<float> pending_;
    std::size_t start_ = 0;
};

}  // namespace versari::transcription
