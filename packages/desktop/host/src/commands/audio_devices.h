#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>

#include "commands/audio_inputs.h"

namespace versari::commands {

// The audio input library's error text, e.g. when it cannot initialise.
class AudioDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The machine's audio inputs; a list double stands in where there is no sound card.
class AudioDevices {
  public:
    virtual ~AudioDevices() = default;
    // Throws AudioDeviceError when the devices cannot be enumerated.
    virtual AudioInputs inputs() = 0;
};

// PortAudio for the whole process. Every user (enumeration, live capture) holds one of these while it
// works with the library, so PortAudio is never terminated under a running capture; the last holder's
// release terminates it, and the next acquisition sees the devices plugged in since.
class PortAudio {
  public:
    // Initialises PortAudio unless another holder already did. Throws AudioDeviceError.
    static std::shared_ptr<PortAudio> acquire();

    // PortAudio is not thread-safe: hold this around every call into it, and release it before the owner.
    std::unique_lock<std::recursive_mutex> lock() const;

    PortAudio(const PortAudio&) = delete;
    PortAudio& operator=(const PortAudio&) = delete;
    ~PortAudio();

  private:
    struct Token {};

  public:
    explicit PortAudio(Token) {}
};

// The input devices of PortAudio's default host API, in its order, and its default input, as `library` has
// them: the one reading of the devices that both the device list and a capture use. Throws AudioDeviceError.
AudioInputs list_inputs(const PortAudio& library);

// The input devices from a set-up of PortAudio of their own (shared with a capture that holds one).
class PortAudioDevices final : public AudioDevices {
  public:
    AudioInputs inputs() override;
};

}  // namespace versari::commands
