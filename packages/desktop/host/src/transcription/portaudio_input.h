#pragma once

#include <memory>

#include "transcription/audio_input.h"

namespace versari::commands {
class PortAudio;
}

namespace versari::transcription {

// The microphone through PortAudio's default host API, the same device list `list_audio_devices` reports,
// so a stored device name selects the device the user picked.
class PortAudioInput final : public AudioInput {
  public:
    std::vector<InputDevice> input_devices() override;
    std::optional<InputDevice> default_input_device() override;
    InputConfig default_input_config(const InputDevice& device) override;
    std::unique_ptr<InputStream> build_input_stream(const InputDevice& device, const InputConfig& config,
                                                    SampleFormat format, StreamCallbacks callbacks) override;
};

}  // namespace versari::transcription
