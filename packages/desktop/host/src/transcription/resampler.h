#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct soxr;

namespace versari::transcription {

// Streaming conversion of one mono stream to 16 kHz, one fixed-length chunk at a time. The filter keeps
// its history across chunks, so the output of one chunk varies in length.
class Resampler {
  public:
    static constexpr std::uint32_t kOutputRate = 16'000;

    // Nothing when the library refuses the rates.
    static std::optional<Resampler> create(std::uint32_t input_rate, std::size_t chunk_length);

    // Appends the converted samples of `chunk` to `out`; false when the library reports an error.
    bool process(std::span<const float> chunk, std::vector<float>& out);

  private:
    struct Free {
        void operator()(soxr* handle) const;
    };
    Resampler(std::unique_ptr<soxr, Free> handle, std::uint32_t input_rate, std::size_t chunk_length);

    std::unique_ptr<soxr, Free> handle_;
    std::uint32_t input_rate_;
    std::vector<float> scratch_;
};

// A whole clip converted at once, interleaved: for test input and file playback.
std::vector<float> resample_clip(std::span<const float> interleaved, std::uint16_t channels,
                                 std::uint32_t from, std::uint32_t to);

}  // namespace versari::transcription
