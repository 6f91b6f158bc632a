#pragma once

#include <optional>
#include <utility>

#include "commands/audio_devices.h"

namespace versari::testing {

// Answers a fixed list of inputs, or fails with a fixed error, like a machine with those devices.
class ListAudioDevices final : public commands::AudioDevices {
  public:
    explicit ListAudioDevices(commands::AudioInputs inputs) : inputs_(std::move(inputs)) {}
    explicit ListAudioDevices(commands::AudioDeviceError error) : error_(std::move(error)) {}

    commands::AudioInputs inputs() override {
        if (error_) throw *error_;
        return inputs_;
    }

  private:
    commands::AudioInputs inputs_;
    std::optional<commands::AudioDeviceError> error_;
};

}  // namespace versari::testing
