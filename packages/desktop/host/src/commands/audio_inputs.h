#pragma once

#include <optional>
#include <string>
#include <vector>

namespace versari::commands {

// One input device as the audio library lists it: its name as raw bytes (nullopt when it cannot be read) and
// the library's index, which holds only within the set-up of the library that listed it.
struct AudioInputDevice {
    std::optional<std::string> name;
    int index = -1;

    bool operator==(const AudioInputDevice&) const = default;
};

// The input devices of the default audio system in its order, and its default input device (nullopt when
// there is none).
struct AudioInputs {
    std::vector<AudioInputDevice> devices;
    std::optional<AudioInputDevice> default_device;

    bool operator==(const AudioInputs&) const = default;
};

// The id (and name) the page is given for a device: its name as text, "Unknown Device" when it cannot be
// read.
std::string input_device_id(const std::optional<std::string>& name);

// The device a capture opens for the id the page stored.
struct InputChoice {
    std::optional<AudioInputDevice> device;  // nullopt: no such device and no default either
    bool requested_missing = false;          // an id was asked for and no device goes by it
};

// Without `wanted`, the default device. With it, the first device in the list whose id (as the page was told
// it) equals `wanted` exactly; devices whose name cannot be read never match. No match: the default device.
InputChoice choose_input(const AudioInputs& inputs, const std::optional<std::string>& wanted);

}  // namespace versari::commands
