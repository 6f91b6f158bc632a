#pragma once

#include <memory>

#include "transcription/audio_input.h"

namespace versari::transcription {

// The microphone through PortAudio's default host API. Each set-up holds the library initialised (shared
// with a device listing made meanwhile) and reads the same device list `list_audio_devices` reports, so a
// stored device name selects the device the user picked, by the index of that same set-up.
class PortAudioInput final : public AudioInput {
  public:
    std::unique_ptr<InputSetup> set_up() override;
};

}  // namespace versari::transcription
