/*
 * Turns chunks of any length into 480-sample frames, converting them first where the device rate
 * differs, and carries the remainder over to the next call.
 */
#include "transcription/frame_cutter.h"

namespace versari::transcription {

FrameCutter::FrameCutter(std::uint32_t device_rate, std::size_t chunk_length) {
    if (device_rate != Resampler::kOutputRate) resampler_ = Resampler::create(device_rate, chunk_length);
    pending_.reserve(chunk_length * 2 + kFrame);
}

void FrameCutter::push_chunk(std::span<const float> chunk,
                             const std::function<void(std::span<const float>)>& on_frame) {
    // Without a converter, or when it fails, the chunk goes on unconverted.
    const std::size_t before = pending_.size();
    if (!resampler_ || !resampler_->process(chunk, pending_)) {
        // Drops whatever a failed conversion may have appended before the raw chunk goes in.
        pending_.resize(before);
        pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    }
    while (pending_.size() - start_ >= kFrame) {
        on_frame(std::span<const float>(pending_.data() + start_, kFrame));
        start_ += kFrame;
    }
    // With 1,000 samples pending, two frames go out and 40 stay. Erasing once after the loop moves
    // the remainder a single time.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
}

}  // namespace versari::transcription
