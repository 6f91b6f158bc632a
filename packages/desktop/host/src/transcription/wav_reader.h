#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <vector>

#include "transcription/result.h"

namespace versari::transcription {

// The first channel of a WAV file as floats, at the file's own rate.
struct WavChannel {
    std::uint32_t sample_rate = 0;
    std::vector<float> samples;
};

// RIFF/WAVE with integer PCM of whole bytes up to 32 bits (8-bit unsigned) or 32-bit float, 8,000 to
// 384,000 Hz, one or more channels. Only the frames the file holds are read: a data chunk that declares more
// is cut to the whole frames present. A channel that would come to more than `max_samples` at 16 kHz is
// refused before its samples are made. Refusal: "Invalid WAV: {}".
Result<WavChannel> read_wav_first_channel(std::span<const std::uint8_t> bytes,
                                          std::size_t max_samples = std::numeric_limits<std::size_t>::max());

// The lowest and highest sample rates read.
inline constexpr std::uint32_t kMinWavRate = 8'000;
inline constexpr std::uint32_t kMaxWavRate = 384'000;

// The file read whole ("Cannot read WAV file: {}"), its first channel brought to 16 kHz, at most
// `max_samples` of them ("Invalid WAV: {} samples at 16 kHz is longer than {} s").
Result<std::vector<float>> decode_wav_mono_16k(const std::filesystem::path& path, std::size_t max_samples);

}  // namespace versari::transcription
