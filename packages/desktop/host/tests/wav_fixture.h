/*
 * Loads a whole WAV file into memory and walks its chunks until it finds samples in the one format
 * it accepts. The format chunk must come before the data chunk, because data is taken only once
 * the format has been approved. An unreadable file, a wrong format or a chunk running past the end
 * gives nullopt.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace versari::testing {

// Reads a 16-bit PCM mono 16 kHz WAV file (the fixture clip) as floats in [-1, 1). Nothing else is supported.
inline std::optional<std::vector<float>> read_pcm16_mono_wav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // memcpy avoids a misaligned read at arbitrary offsets. The value is taken in host byte order,
    // so a little-endian machine is assumed.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const auto u16 = [&](std::size_t at) {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    bool format_ok = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            return std::nullopt;
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format_ok =
                u16(body) == 1 && u16(body + 2) == 1 && u32(body + 4) == 16000 && u16(body + 14) == 16;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && format_ok) {
            // An odd final byte is ignored, as size / 2 rounds down.
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t s = 0;
                std::memcpy(&s, bytes.data() + body + 2 * i, 2);
                samples[i] = static_cast<float>(s) / 32768.0F;
            }
            return samples;
        }
        // Chunks are padded to an even length, and the padding is not in the size: a 5-byte body
        // at 20 puts the next header at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace versari::testing
