/*
 * Turns device names into the ids the page is given, and resolves such an id back to a listed
 * device.
 */
#include "commands/audio_inputs.h"

#include "commands/utf8.h"

namespace versari::commands {

std::string input_device_id(const std::optional<std::string>& name) {
    return name ? to_utf8_lossy(*name) : "Unknown Device";
}

InputChoice choose_input(const AudioInputs& inputs, const std::optional<std::string>& wanted) {
    if (!wanted) return {inputs.default_device, false};
    for (const AudioInputDevice& device : inputs.devices) {
        // Without the name test, a wanted "Unknown Device" would match the first unreadable
        // device.
        if (device.name && input_device_id(device.name) == *wanted) return {device, false};
    }
    return {inputs.default_device, true};
}

}  // namespace versari::commands
