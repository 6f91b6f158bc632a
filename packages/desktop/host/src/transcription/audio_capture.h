#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "transcription/audio_input.h"
#include "transcription/sample_ring.h"

namespace versari::transcription {

// Mixes interleaved frames down to mono into `mono`, at most mono.size() frames; samples of an incomplete
// last frame are ignored. Returns the frames written.
std::size_t mix_down(std::span<const float> interleaved, std::uint16_t channels, std::span<float> mono);
// Integer frames are averaged in integer arithmetic (truncating) before scaling by 1/32767.
std::size_t mix_down(std::span<const std::int16_t> interleaved, std::uint16_t channels,
                     std::span<float> mono);

// The open input stream of a listening session: the callback mixes every block to mono and pushes it into
// the ring at the device's own rate.
class AudioCapture {
  public:
    // Opens the device named exactly `device_id` (else, with a warning, the default device) and starts it.
    // Throws std::runtime_error with the text for the page; nothing stays open on failure.
    static std::unique_ptr<AudioCapture> open(AudioInput& input, const std::optional<std::string>& device_id);

    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;
    ~AudioCapture();

    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint16_t channels() const { return channels_; }

    // The ring's reading end, the first time only.
    std::optional<SampleRing::Reader> take_reader();

    // Stops pushing samples; the stream closes when the capture is destroyed.
    void stop();

  private:
    struct Token {};

  public:
    AudioCapture(Token, std::shared_ptr<std::atomic<bool>> recording, std::uint32_t rate,
                 std::uint16_t channels, SampleRing::Reader reader, std::unique_ptr<InputStream> stream);

  private:
    std::shared_ptr<std::atomic<bool>> recording_;
    std::uint32_t sample_rate_;
    std::uint16_t channels_;
    std::optional<SampleRing::Reader> reader_;
    // Last, so it is destroyed first: no callback runs once the rest goes.
    std::unique_ptr<InputStream> stream_;
};

}  // namespace versari::transcription
