/*
 * Turns a WAV file into 16 kHz mono float samples. decode_wav_mono_16k() reads the whole file into
 * memory, read_wav_first_channel() finds the format and data chunks, validates them and converts
 * the samples, and the resampler takes the result from there. Channels after the first are
 * skipped, not mixed in. Every header check comes before the sample loop, which relies on them for
 * its offsets and shifts.
 */
#include "transcription/wav_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "transcription/clip_resample.h"

namespace versari::transcription {
namespace {

// WAV numbers are little-endian; assembling them from bytes works on any host and at any
// alignment. The caller must have checked that four bytes exist at this position.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
bool tag(std::span<const std::uint8_t> b, std::size_t at, const char* name) {
    return std::memcmp(b.data() + at, name, 4) == 0;
}

Failure invalid(const std::string& why) { return fail("Invalid WAV: " + why); }

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

}  // namespace

Result<WavChannel> read_wav_first_channel(std::span<const std::uint8_t> bytes, std::size_t max_samples) {
    if (bytes.size() < 12 || !tag(bytes, 0, "RIFF") || !tag(bytes, 8, "WAVE"))
        return invalid("not a RIFF/WAVE file");
    bool have_format = false;
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
    bool have_data = false;
    std::size_t data_at = 0;
    std::size_t data_size = 0;
    // Walks the chunks, each a four-byte tag, a four-byte size and a body, until both wanted ones
    // are found. They may come in either order, and unknown chunks are stepped over.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = u32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (tag(bytes, at, "data")) {
            have_data = true;
            data_at = body;
            // What the file holds, whatever the chunk declares.
            data_size = std::min(size, bytes.size() - body);
            if (have_format) break;
        } else if (tag(bytes, at, "fmt ")) {
            if (size < 16 || body + size > bytes.size()) return invalid("the format chunk is cut short");
            format = u16(bytes, body);
            channels = u16(bytes, body + 2);
            rate = u32(bytes, body + 4);
            block_align = u16(bytes, body + 12);
            bits = u16(bytes, body + 14);
            if (format == kExtensible) {
                if (size < 40) return invalid("the extensible format chunk is cut short");
                // The extensible form keeps the real format code in the first two bytes of its
                // subformat identifier, 24 bytes into the chunk.
                format = u16(bytes, body + 24);
            }
            have_format = true;
            if (have_data) break;
        }
        // A chunk that claims more than the file holds has nothing after it, so the walk ends with
        // what was found.
        if (size > bytes.size() - body) break;
        // Chunk bodies are padded to an even length: a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    if (!have_format) return invalid("no format chunk");
    if (!have_data) return invalid("no data chunk");
    if (channels == 0) return invalid("zero channels");
    // Zero bits would also make the sample width, and with it the block size, zero.
    if (bits == 0 || bits % 8 != 0) return invalid(std::to_string(bits) + "-bit samples are not whole bytes");
    if (format == kFloat && bits != 32) return invalid(std::to_string(bits) + "-bit float samples");
    // With at most 32 bits, a sample fits the 32-bit integer it is assembled in below.
    if (format == kPcm && bits > 32) return invalid(std::to_string(bits) + "-bit integer samples");
    if (format != kPcm && format != kFloat)
        return invalid("format " + std::to_string(format) + " is not PCM or float");
    // A rate of a few hertz would make every byte thousands of samples at 16 kHz.
    if (rate < kMinWavRate || rate > kMaxWavRate) {
        return invalid("a sample rate of " + std::to_string(rate) + " Hz (" + std::to_string(kMinWavRate) +
                       " to " + std::to_string(kMaxWavRate) + " Hz are read)");
    }
    const std::size_t width = bits / 8;
    // Channels and width are both nonzero here, so a block size that passes is nonzero too and can
    // be divided by.
    if (block_align != channels * width)
        return invalid("the block size does not match the channels and sample size");

    WavChannel out;
    out.sample_rate = rate;
    // An incomplete frame at the end is dropped: 10 bytes in blocks of 4 are 2 frames.
    const std::size_t frames = data_size / block_align;
    // Before any sample is made: the resampler would make this many again at 16 kHz.
    if (const std::uint64_t length = resampled_length(frames, rate); length > max_samples) {
        return invalid(std::to_string(length) + " samples at 16 kHz is longer than " +
                       std::to_string(max_samples / 16'000) + " s");
    }
    out.samples.resize(frames);
    // Maps the integer range onto -1 to just under 1: at 16 bits, -32768 becomes -1 and 32767
    // about 0.99997.
    const float scale = 1.0F / static_cast<float>(1ULL << (bits - 1));
    for (std::size_t i = 0; i < frames; ++i) {
        // The start of a frame is where its first channel lies.
        const std::uint8_t* p = bytes.data() + data_at + i * block_align;
        if (format == kFloat) {
            float value = 0.0F;
            std::memcpy(&value, p, 4);
            // Inference over samples that are not finite, or far beyond full scale, takes many times the
            // clip's length and hears nothing: the first are no audio, the second are clipped as a player
            // does.
            if (!std::isfinite(value))
                return invalid("sample " + std::to_string(i) + " is not a finite number");
            out.samples[i] = std::clamp(value, -1.0F, 1.0F);
        } else if (width == 1) {
            // 8-bit WAV samples are unsigned with silence at 128, unlike the wider ones: 0 becomes
            // -1 and 255 becomes 127/128.
            out.samples[i] = static_cast<float>(static_cast<int>(p[0]) - 128) * scale;
        } else {
            std::uint32_t raw = 0;
            for (std::size_t k = 0; k < width; ++k) raw |= static_cast<std::uint32_t>(p[k]) << (8 * k);
            // Sign-extend from the sample's width.
            const unsigned shift = static_cast<unsigned>(32 - bits);
            // For 24 bits the shift is 8: bytes FF FF FF give 0x00FFFFFF, shifted left 0xFFFFFF00,
            // and the signed shift back spreads the top bit to give -1.
            const std::int32_t value = static_cast<std::int32_t>(raw << shift) >> shift;
            out.samples[i] = static_cast<float>(value) * scale;
        }
    }
    return out;
}

Result<std::vector<float>> decode_wav_mono_16k(const std::filesystem::path& path, std::size_t max_samples) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const auto read_error = [](int error) {
        return fail("Cannot read WAV file: " + std::error_code(error, std::generic_category()).message());
    };
    if (fd < 0) return read_error(errno);
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    // The size only saves reallocations. The loop reads to the end of the file, so a failed fstat
    // or a file that changes size does no harm to the result.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return read_error(error);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    // The length limit is applied in here, so an overlong clip is refused before it reaches the
    // resampler.
    auto channel = read_wav_first_channel(bytes, max_samples);
    if (!channel) return fail(channel.error());
    return resample_linear_to_16k(channel->samples, channel->sample_rate);
}

}  // namespace versari::transcription
