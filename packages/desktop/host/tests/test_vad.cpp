/*
 * Feeds an energy-based voice detector synthetic frames and checks the decision each one gives.
 * Frames are constant-valued, so their loudness is known exactly: 0.5 counts as loud and 0.001 as
 * quiet. The detector carries state from frame to frame, so the order of process calls within a
 * test is part of what is checked.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "transcription/vad.h"

namespace versari::transcription {
namespace {

const std::vector<float> kLoud(480, 0.5F);
const std::vector<float> kQuiet(480, 0.001F);

// Feeds one loud frame, then quiet frames until the detector ends speech; gives the quiet frame count.
int quiet_frames_until_end(EnergyVad& vad, int limit) {
    EXPECT_EQ(vad.process(kLoud), VadDecision::Speech);
    for (int i = 1; i <= limit; ++i) {
        const VadDecision d = vad.process(kQuiet);
        if (d == VadDecision::SpeechEnd) {
            return i;
        }
        EXPECT_EQ(d, VadDecision::Silence);
    }
    return -1;
}

TEST(EnergyVad, SilenceThresholdRoundsUpToWholeFrames) {
    // 480 samples at 16 kHz last 30 ms, so the count is the threshold divided by 30, rounded up:
    // 31 ms takes 2 frames and 2500 ms takes 84. Zero still ends on the first quiet frame, though
    // silence_frames_needed reports 0.
    const std::pair<std::uint64_t, int> cases[] = {{0, 1}, {1, 1}, {30, 1}, {31, 2}, {2500, 84}};
    for (const auto& [ms, frames] : cases) {
        EnergyVad vad(ms);
        EXPECT_EQ(quiet_frames_until_end(vad, 100), frames) << ms << " ms";
        EXPECT_EQ(vad.state_name(), "silence");
    }
    EXPECT_EQ(EnergyVad(0).silence_frames_needed(), 0U);
    EXPECT_EQ(EnergyVad(2500).silence_frames_needed(), 84U);
}

TEST(EnergyVad, LoudnessMustBeStrictlyAboveTheThreshold) {
    // The detector's own sum: 32-bit floats from -0.0, divided by the count.
    const auto rms = [](const std::vector<float>& frame) {
        float sum = -0.0F;
        for (const float s : frame) {
            sum += s * s;
        }
        return std::sqrt(sum / static_cast<float>(frame.size()));
    };
    const std::vector<float> exactly(4, 0.01F);
    // Guards the premise: if rounding moved this frame off 0.01, the equality case below would no
    // longer test the boundary.
    ASSERT_EQ(rms(exactly), 0.01F);
    EnergyVad vad(2500);
    EXPECT_EQ(vad.process(exactly), VadDecision::Silence);
    // nextafter gives the smallest float above 0.01, so one step separates Silence from Speech.
    EXPECT_EQ(vad.process(std::vector<float>(4, std::nextafter(0.01F, 1.0F))), VadDecision::Speech);
    EXPECT_EQ(vad.state_name(), "speech");

    EnergyVad odd(0);
    EXPECT_EQ(odd.process({}), VadDecision::Silence);  // empty frame: rms 0
    EXPECT_EQ(odd.process(std::vector<float>(480, std::numeric_limits<float>::quiet_NaN())),
              VadDecision::Silence);
}

TEST(EnergyVad, SpeechRestartsTheSilenceCountAndResetForgetsSpeech) {
    EnergyVad vad(90);  // 3 frames
    EXPECT_EQ(vad.process(kLoud), VadDecision::Speech);
    EXPECT_EQ(vad.process(kQuiet), VadDecision::Silence);
    EXPECT_EQ(vad.process(kQuiet), VadDecision::Silence);
    // The loud frame arrives after two of the three quiet frames needed, so the full three must
    // follow it before SpeechEnd.
    EXPECT_EQ(vad.process(kLoud), VadDecision::Speech);
    EXPECT_EQ(vad.process(kQuiet), VadDecision::Silence);
    EXPECT_EQ(vad.process(kQuiet), VadDecision::Silence);
    EXPECT_EQ(vad.process(kQuiet), VadDecision::SpeechEnd);
    EXPECT_EQ(vad.process(kQuiet), VadDecision::Silence);  // once only

    EXPECT_EQ(vad.process(kLoud), VadDecision::Speech);
    vad.reset();
    // Five quiet frames exceed the three needed, so a SpeechEnd would show up here if reset had
    // kept the speech state.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vad.process(kQuiet), VadDecision::Silence);
    }
    EXPECT_EQ(vad.name(), "energy");
    EXPECT_FALSE(vad.last_probability().has_value());
    vad.enable_trace();
    EXPECT_TRUE(vad.take_trace().empty());
}

}  // namespace
}  // namespace versari::transcription
