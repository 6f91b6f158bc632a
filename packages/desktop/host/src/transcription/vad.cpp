/*
 * Tells speech from silence by comparing each frame's root mean square with a fixed level, and
 * reports the end of speech once, after enough quiet frames in a row.
 */
#include "transcription/vad.h"

#include <cmath>

namespace versari::transcription {

// Rounds up to whole 30 ms frames: 1000 ms is 33 + 1 = 34. Adding the remainder separately cannot
// overflow.
EnergyVad::EnergyVad(std::uint64_t silence_threshold_ms)
    : silence_frames_needed_(silence_threshold_ms / 30 + (silence_threshold_ms % 30 != 0 ? 1 : 0)) {}

VadDecision EnergyVad::process(std::span<const float> frame) {
    float rms = 0.0F;
    if (!frame.empty()) {
        float sum = -0.0F;
        for (const float sample : frame) {
            sum += sample * sample;
        }
        rms = std::sqrt(sum / static_cast<float>(frame.size()));
    }
    if (rms > rms_threshold_) {  // NaN is never louder
        silent_frames_ = 0;
        in_speech_ = true;
        return VadDecision::Speech;
    }
    ++silent_frames_;
    // Quiet frames before any speech are counted but never produce an end.
    if (in_speech_ && silent_frames_ >= silence_frames_needed_) {
        in_speech_ = false;
        silent_frames_ = 0;
        return VadDecision::SpeechEnd;
    }
    return VadDecision::Silence;
}

void EnergyVad::reset() {
    silent_frames_ = 0;
    in_speech_ = false;
}

}  // namespace versari::transcription
