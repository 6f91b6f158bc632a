#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace versari::transcription {

// Plain linear interpolation to 16 kHz, no filtering: ceil(n × 16000 / rate) samples, the last ones reading
// their next neighbour clamped to the last input. A 16 kHz input comes back as it is.
std::vector<float> resample_linear_to_16k(std::span<const float> input, std::uint32_t sample_rate);

}  // namespace versari::transcription
