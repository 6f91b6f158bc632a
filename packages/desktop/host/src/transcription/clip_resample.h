#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace versari::transcription {

// ceil(n × 16000 / rate), the length the resampler gives, in whole numbers (0 for a rate of 0).
std::uint64_t resampled_length(std::uint64_t n, std::uint32_t sample_rate);

// Plain linear interpolation to 16 kHz, no filtering: ceil(n × 16000 / rate) samples, the last ones reading
// their next neighbour clamped to the last input. A 16 kHz input comes back as it is.
std::vector<float> resample_linear_to_16k(std::span<const float> input, std::uint32_t sample_rate);

}  // namespace versari::transcription
