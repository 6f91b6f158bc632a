#include "transcription/resampler.h"

#include <algorithm>

#include <soxr.h>

namespace versari::transcription {

void Resampler::Free::operator()(soxr* handle) const { soxr_delete(handle); }

Resampler::Resampler(std::unique_ptr<soxr, Free> handle, std::uint32_t input_rate, std::size_t chunk_length)
    : handle_(std::move(handle)),
      input_rate_(input_rate),
      scratch_(chunk_length * kOutputRate / std::max<std::uint32_t>(input_rate, 1) + 256) {}

std::optional<Resampler> Resampler::create(std::uint32_t input_rate, std::size_t chunk_length) {
    if (input_rate == 0 || chunk_length == 0) return std::nullopt;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Minimum phase keeps the filter's delay under one frame at every common rate; the speech model does
    // not hear phase.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_MINIMUM_PHASE, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    std::unique_ptr<soxr, Free> handle(
        soxr_create(input_rate, kOutputRate, 1, &error, &io, &quality, &runtime));
    if (error != nullptr || !handle) return std::nullopt;
    return Resampler(std::move(handle), input_rate, chunk_length);
}

bool Resampler::process(std::span<const float> chunk, std::vector<float>& out) {
    // A null input would tell the library the stream has ended.
    if (chunk.empty()) return true;
    const float* in = chunk.data();
    std::size_t left = chunk.size();
    // The library may keep part of its output back until the scratch space is drained, so call it until it
    // has taken the whole chunk and returns less than it could.
    for (;;) {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        if (soxr_process(handle_.get(), in, left, &consumed, scratch_.data(), scratch_.size(), &produced) !=
            nullptr) {
            return false;
        }
        out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(produced));
        in += consumed;
        left -= consumed;
        if (left == 0 && produced < scratch_.size()) return true;
        if (consumed == 0 && produced == 0) return true;
    }
}

std::vector<float> resample_clip(std::span<const float> interleaved, std::uint16_t channels,
                                 std::uint32_t from, std::uint32_t to) {
    if (from == to || channels == 0) return {interleaved.begin(), interleaved.end()};
    const std::size_t frames = interleaved.size() / channels;
    const std::size_t out_frames = static_cast<std::size_t>(static_cast<double>(frames) * to / from + 0.5);
    std::vector<float> out(out_frames * channels);
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    if (soxr_oneshot(from, to, channels, interleaved.data(), frames, nullptr, out.data(), out_frames, &done,
                     &io, &quality, nullptr) != nullptr) {
        return {};
    }
    out.resize(done * channels);
    return out;
}

}  // namespace versari::transcription
