/*
 * Feeds audio at several sample rates through FrameCutter and checks the frames it hands to the
 * callback. Whatever the input rate, each frame must hold 480 samples, which is 30 ms at 16 kHz. A
 * generated tone shows that neither frames nor loudness are lost on the way, and a ramp shows that
 * 16 kHz input arrives with its samples in place.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "transcription/frame_cutter.h"

namespace {

using versari::transcription::FrameCutter;

struct Count {
    std::size_t frames = 0;
    double sum_squares = 0.0;
    std::size_t samples = 0;
};

// Feeds at least `seconds` of a 440 Hz tone in the loop's default 30 ms chunks (whole chunks only, as the
// loop takes them).
Count feed(std::uint32_t rate, double seconds) {
    // The fraction is cut off: 22,050 Hz gives 661 samples, not 661.5.
    const auto chunk = static_cast<std::size_t>(0.03 * rate);
    FrameCutter cutter(rate, chunk);
    EXPECT_EQ(cutter.resampling(), rate != 16'000);
    Count count;
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::vector<float> block(chunk);
    for (std::size_t start = 0; start < total; start += chunk) {
        for (std::size_t i = 0; i < chunk; ++i) {
            // The phase follows the position in the whole stream, so the tone runs on without a
            // jump between chunks.
            block[i] = 0.5F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 *
                                                          static_cast<double>(start + i) / rate));
        }
        cutter.push_chunk(block, [&](std::span<const float> frame) {
            EXPECT_EQ(frame.size(), 480U);
            ++count.frames;
            for (const float s : frame) count.sum_squares += static_cast<double>(s) * s;
            count.samples += frame.size();
        });
    }
    return count;
}

TEST(FrameCutter, EveryRateYieldsAllItsFrames) {
    constexpr double kSeconds = 10.0;
    // This is 333.3 frames; the tolerance of 2 leaves room for the last whole chunk and for
    // samples still held back.
    const double expected = kSeconds * 16'000 / 480;
    for (const std::uint32_t rate : {48'000U, 44'100U, 22'050U, 11'025U, 16'000U, 8'000U}) {
        const Count count = feed(rate, kSeconds);
        EXPECT_NEAR(static_cast<double>(count.frames), expected, 2.0) << rate << " Hz";
        // The tone survives the conversion at its level (RMS of a 0.5 sine is about 0.354).
        EXPECT_NEAR(std::sqrt(count.sum_squares / static_cast<double>(count.samples)), 0.3536, 0.02) << rate;
    }
}

TEST(FrameCutter, SixteenKilohertzPassesChunksThrough) {
    FrameCutter cutter(16'000, 480);
    std::vector<float> chunk(480);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(i);
    int frames = 0;
    cutter.push_chunk(chunk, [&](std::span<const float> frame) {
        ++frames;
        EXPECT_EQ(frame[479], 479.0F);
    });
    EXPECT_EQ(frames, 1);
}

}  // namespace
