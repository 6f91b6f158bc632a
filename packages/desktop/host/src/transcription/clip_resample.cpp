#include "transcription/clip_resample.h"

#include <algorithm>
#include <cmath>

namespace versari::transcription {

std::uint64_t resampled_length(std::uint64_t n, std::uint32_t sample_rate) {
    constexpr std::uint64_t kTarget = 16'000;
    if (sample_rate == 0) return 0;
    // n is at most a file's size, so n × 16000 stays far inside 64 bits.
    return (n * kTarget + sample_rate - 1) / sample_rate;
}

std::vector<float> resample_linear_to_16k(std::span<const float> input, std::uint32_t sample_rate) {
    constexpr std::uint64_t kTarget = 16'000;
    if (sample_rate == kTarget) return {input.begin(), input.end()};
    if (input.empty() || sample_rate == 0) return {};
    // The length in whole numbers: the ratio's floating-point form can land a hair above an exact count.
    const auto length = static_cast<std::size_t>(resampled_length(input.size(), sample_rate));
    const double ratio = static_cast<double>(sample_rate) / static_cast<double>(kTarget);
    const std::size_t last = input.size() - 1;
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double position = static_cast<double>(i) * ratio;
        const std::size_t base = std::min(static_cast<std::size_t>(std::floor(position)), last);
        const std::size_t next = std::min(base + 1, last);
        const float fraction = static_cast<float>(position - static_cast<double>(base));
        out[i] = (1.0F - fraction) * input[base] + fraction * input[next];
    }
    return out;
}

}  // namespace versari::transcription
