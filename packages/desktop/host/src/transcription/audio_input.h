#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/audio_inputs.h"

namespace versari::transcription {

// The audio input library's own error text.
class AudioInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A device's preferred sample format; anything but 32-bit float is captured as 16-bit integers.
enum class SampleFormat { F32, I16, Other };

struct InputConfig {
    SampleFormat format = SampleFormat::F32;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 16'000;
};

// One input device; `name` is empty when the library cannot tell it. `index` belongs to the set-up that
// listed it.
using InputDevice = commands::AudioInputDevice;
using InputDevices = commands::AudioInputs;

// Called on the library's capture thread with blocks of interleaved samples; only the one that matches the
// stream's format is used. They answer how many whole frames were kept (the rest was lost to a full
// ring); a microphone cannot wait, but a file player may. `on_error` reports a stream failure.
struct StreamCallbacks {
    std::function<std::size_t(std::span<const float>)> on_f32;
    std::function<std::size_t(std::span<const std::int16_t>)> on_i16;
    std::function<void(std::string_view)> on_error;
};

// A built input stream; destroying it closes the stream, after which no callback runs.
class InputStream {
  public:
    virtual ~InputStream() = default;
    // Throws AudioInputError.
    virtual void start() = 0;
};

// One set-up of the audio library. Device indexes hold only within the set-up that listed them, so a capture
// lists, chooses, configures and opens its device through one; a stream built from it keeps it set up until
// the stream is closed.
class InputSetup {
  public:
    virtual ~InputSetup() = default;

    // The input devices in the library's order, and the default one; throws AudioInputError when they
    // cannot be listed.
    virtual InputDevices devices() = 0;
    // Throws AudioInputError.
    virtual InputConfig default_input_config(const InputDevice& device) = 0;
    // `format` is F32 or I16. Throws AudioInputError.
    virtual std::unique_ptr<InputStream> build_input_stream(const InputDevice& device,
                                                            const InputConfig& config, SampleFormat format,
                                                            StreamCallbacks callbacks) = 0;
};

// The platform's audio input: PortAudio in the application, a file player in tests.
class AudioInput {
  public:
    virtual ~AudioInput() = default;

    // Throws AudioInputError when the library cannot be set up.
    virtual std::unique_ptr<InputSetup> set_up() = 0;
};

}  // namespace versari::transcription
