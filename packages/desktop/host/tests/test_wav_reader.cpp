// The clip road's WAV reader and its linear resampler.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "scratch_folder.h"
#include "transcription/clip_resample.h"
#include "transcription/wav_reader.h"
#include "wav_fixture.h"

namespace {

namespace t = versari::transcription;

// The defaults describe 16-bit mono PCM at 16 kHz, so a case names just the fields it changes. Tag
// 1 is PCM and tag 3 is IEEE float.
struct Format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 16000;
    std::uint16_t bits = 16;
    // Signed and 64 bits wide, so that -1 stays distinct from every 32-bit size, including
    // 0xFFFFFFF0.
    std::int64_t declared = -1;  // the data chunk's size field; -1: the bytes given
};

// Appends the low 16 bits of v, low byte first as RIFF requires; higher bits are dropped by the
// casts.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Builds a whole WAV file in memory: RIFF header, a 16-byte format chunk, then the data chunk.
// Nothing is validated, so the refusal tests can ask for headers that contradict themselves.
std::vector<std::uint8_t> wav(const Format& f, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> b{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. It follows the real data size even when declared differs.
    put32(b, static_cast<std::uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
    put32(b, 16);
    put16(b, f.tag);
    put16(b, f.channels);
    put32(b, f.rate);
    // Bytes per second. Multiplying before dividing by 8 keeps the 12-bit case from losing its
    // fraction: 16000 * 1 * 12 / 8 is 24000.
    put32(b, f.rate * f.channels * f.bits / 8);
    put16(b, static_cast<std::uint16_t>(f.channels * f.bits / 8));
    put16(b, f.bits);
    for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
    put32(b,
          f.declared < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(f.declared));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Takes the low bytes of the two's complement pattern, lowest first, so negative samples of any
// width come out right: le(-7, 2) gives F9 FF.
std::vector<std::uint8_t> le(std::int64_t value, int bytes) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies each float's bit pattern in host byte order, which matches the WAV layout on a
// little-endian machine. NaN and infinity pass through unchanged.
std::vector<std::uint8_t> floats(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    std::size_t at = 0;
    for (const float v : values) {
        std::memcpy(out.data() + at, &v, 4);
        at += 4;
    }
    return out;
}

TEST(WavReader, FirstChannelOfEverySampleFormat) {
    const std::vector<std::uint8_t> float_bytes = floats({0.25F});
    struct Case {
        const char* what;
        Format format;
        std::vector<std::uint8_t> data;
        std::vector<float> want;
    };
    // Integer samples are divided by half their range, so the most negative value gives exactly -1
    // and the largest stays just below 1. For 24 bits, 4194304 / 8388608 is 0.5. In the last case
    // three bytes are present: the first two give 8192 / 32768 = 0.25 and the odd third byte makes
    // no sample.
    const Case cases[] = {
        {"16-bit: value / 32768",
         {},
         cat({le(-32768, 2), le(16384, 2), le(32767, 2)}),
         {-1.0F, 0.5F, 32767 / 32768.0F}},
        {"8-bit is unsigned: 128 is 0", {.bits = 8}, {128, 0, 255}, {0.0F, -1.0F, 127 / 128.0F}},
        {"24-bit", {.bits = 24}, cat({le(-8388608, 3), le(4194304, 3)}), {-1.0F, 0.5F}},
        {"32-bit", {.bits = 32}, cat({le(-1073741824, 4)}), {-0.5F}},
        {"float as it is", {.tag = 3, .bits = 32}, float_bytes, {0.25F}},
        {"float beyond full scale is clipped",
         {.tag = 3, .bits = 32},
         floats({3e38F, -2.0F, 1.0F, -0.5F}),
         {1.0F, -1.0F, 1.0F, -0.5F}},
        {"stereo: the left channel",
         {.channels = 2},
         cat({le(1000, 2), le(-7, 2), le(2000, 2), le(-7, 2)}),
         {1000 / 32768.0F, 2000 / 32768.0F}},
        // A data chunk that declares gigabytes holds only what is there: no padding.
        {"declared beyond the file", {.declared = 0xFFFFFFF0}, cat({le(8192, 2), le(0, 1)}), {0.25F}},
    };
    for (const Case& c : cases) {
        auto got = t::read_wav_first_channel(wav(c.format, c.data));
        // ASSERT leaves the test on a refusal, because the next line reads the samples through
        // got.
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        EXPECT_EQ(got->samples, c.want) << c.what;
    }
}

TEST(WavReader, RefusalsNameTheFault) {
    std::vector<std::uint8_t> rifx = wav({}, {0, 0});
    // Turns the magic into RIFX, the big-endian variant, while the rest of the file stays valid.
    rifx[3] = 'X';
    std::vector<std::uint8_t> no_format{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string want;
    };
    // Each entry breaks one thing and expects the exact message. Sample numbers in the messages
    // count from zero: NAN in second place is reported as sample 1.
    const Case cases[] = {
        {rifx, "Invalid WAV: not a RIFF/WAVE file"},
        {no_format, "Invalid WAV: no format chunk"},
        {wav({.channels = 0}, {}), "Invalid WAV: zero channels"},
        {wav({.bits = 12}, {0, 0}), "Invalid WAV: 12-bit samples are not whole bytes"},
        {wav({.tag = 3, .bits = 64}, std::vector<std::uint8_t>(8)), "Invalid WAV: 64-bit float samples"},
        {wav({.tag = 2}, {0, 0}), "Invalid WAV: format 2 is not PCM or float"},
        {wav({.tag = 3, .bits = 32}, floats({0.0F, NAN})), "Invalid WAV: sample 1 is not a finite number"},
        {wav({.tag = 3, .bits = 32}, floats({INFINITY})), "Invalid WAV: sample 0 is not a finite number"},
        {wav({.tag = 3, .bits = 32}, floats({0.1F, 0.2F, -INFINITY})),
         "Invalid WAV: sample 2 is not a finite number"},
    };
    for (const Case& c : cases) {
        auto got = t::read_wav_first_channel(c.bytes);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
    }
}

// A header decides how many samples the resampler makes: a rate of a few hertz made millions from a kilobyte.
TEST(WavReader, TheRateAndTheLengthAt16kHzAreBoundedBeforeAnySampleIsMade) {
    struct Case {
        const char* what;
        Format format;
        std::size_t bytes;
        // A limit on the length after conversion to 16 kHz, not on the samples in the file:
        // 115'200'000 is two hours.
        std::size_t max_samples;
        std::string want;  // empty: read
    };
    // The 1 Hz clip would become 1024 * 16000 = 16'384'000 samples, below the two-hour limit, so
    // it is the rate range that refuses it. Both ends of that range are accepted. At 8000 Hz each
    // input sample counts twice: 16'000 bytes reach exactly 32'000, and one more gives 32'002,
    // which is refused.
    const Case cases[] = {
        {"1 Hz",
         {.rate = 1, .bits = 8},
         1024,
         115'200'000,
         "Invalid WAV: a sample rate of 1 Hz (8000 to 384000 Hz are read)"},
        {"7999 Hz",
         {.rate = 7'999, .bits = 8},
         1024,
         115'200'000,
         "Invalid WAV: a sample rate of 7999 Hz (8000 to 384000 Hz are read)"},
        {"384001 Hz",
         {.rate = 384'001},
         1024,
         115'200'000,
         "Invalid WAV: a sample rate of 384001 Hz (8000 to 384000 Hz are read)"},
        {"8000 Hz", {.rate = 8'000, .bits = 8}, 1024, 115'200'000, ""},
        {"384000 Hz", {.rate = 384'000}, 1024, 115'200'000, ""},
        {"at the bound", {.rate = 8'000, .bits = 8}, 16'000, 32'000, ""},
        {"one sample over",
         {.rate = 8'000, .bits = 8},
         16'001,
         32'000,
         "Invalid WAV: 32002 samples at 16 kHz is longer than 2 s"},
    };
    for (const Case& c : cases) {
        // The fill byte 128 is silence in 8-bit audio; in the 16-bit cases two bytes make one
        // sample, so 1024 bytes hold 512.
        auto got =
            t::read_wav_first_channel(wav(c.format, std::vector<std::uint8_t>(c.bytes, 128)), c.max_samples);
        if (c.want.empty()) {
            EXPECT_TRUE(got) << c.what << ": " << got.error();
        } else {
            ASSERT_FALSE(got) << c.what;
            EXPECT_EQ(got.error(), c.want) << c.what;
        }
    }
}

TEST(ClipResample, LengthsRoundUpAndTheLastSampleReadsItsNeighbourClamped) {
    const std::vector<float> second(44'100, 0.5F);
    EXPECT_EQ(t::resample_linear_to_16k(second, 44'100).size(), 16'000U);
    // 48'001 samples at 48 kHz give 16'000.33 at 16 kHz, which rounds up to 16'001. The ramp's
    // values equal their indices, so an output value shows the position it was read from: output 1
    // reads position 3.
    std::vector<float> ramp(48'001);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    const auto out = t::resample_linear_to_16k(ramp, 48'000);
    ASSERT_EQ(out.size(), 16'001U);
    EXPECT_FLOAT_EQ(out[1], 3.0F);
    // Output 16'000 lands on input 48'000, the last one; its right-hand neighbour would be past
    // the end, hence the clamp.
    EXPECT_FLOAT_EQ(out.back(), 48'000.0F);
    // Input already at 16 kHz must come back unchanged.
    EXPECT_EQ(t::resample_linear_to_16k(std::vector<float>{0.1F, 0.2F}, 16'000),
              (std::vector<float>{0.1F, 0.2F}));
    EXPECT_TRUE(t::resample_linear_to_16k({}, 44'100).empty());
}

TEST(WavReader, TheSpeechFixtureReadsAsTheTestReaderDoes) {
    VERSARI_REQUIRE_FIXTURE(speech, "audio/jfk.wav");
    auto got = t::decode_wav_mono_16k(speech, 115'200'000);
    ASSERT_TRUE(got) << got.error();
    // Compares two separate readers sample for sample with exact equality, so both must scale
    // 16-bit values the same way. The value call throws if the test reader rejects the clip, which
    // fails the test.
    EXPECT_EQ(got.value(), versari::testing::read_pcm16_mono_wav(speech.string()).value());
    EXPECT_EQ(t::decode_wav_mono_16k("/nonexistent/clip.wav", 115'200'000).error(),
              "Cannot read WAV file: No such file or directory");
}

}  // namespace
