#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "transcription/result.h"

namespace versari::transcription {

// The first channel of a WAV file as floats, at the file's own rate.
struct WavChannel {
    std::uint32_t sample_rate = 0;
    std::vector<float> samples;
};

// RIFF/WAVE with integer PCM of whole bytes up to 32 bits (8-bit unsigned) or 32-bit float, any rate, one
// or more channels. Only the frames the file holds are read: a data chunk that declares more is cut to the
// whole frames present. Refusal: "Invalid WAV: {}".
Result<WavChannel> read_wav_first_channel(std::span<const std::uint8_t> bytes);

// The file read whole ("Cannot read WAV file: {}"), its first channel brought to 16 kHz.
Result<std::vector<float>> decode_wav_mono_16k(const std::filesystem::path& path);

}  // namespace versari::transcription
