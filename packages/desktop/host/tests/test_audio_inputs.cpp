// The device a capture opens for the id the page stored, chosen from the list the device command reports.
#include "commands/audio_inputs.h"

#include <gtest/gtest.h>

namespace {

using namespace versari::commands;

// A requested id is compared with the id text of each listed device. On a miss the default is
// opened and requested_missing is set; asking for nothing is not a miss.
TEST(AudioInputs, ChoiceByTheIdThePageWasGiven) {
    const AudioInputDevice mic{"Mic", 3};
    const AudioInputDevice usb{"USB Mic", 5};
    const AudioInputDevice usb_again{"USB Mic", 6};
    // It stands first in the list, so a search that simply took the first entry would be noticed.
    const AudioInputDevice nameless{std::nullopt, 8};
    // A lone E9 byte is not valid UTF-8, so the id of this device has U+FFFD in its place.
    const AudioInputDevice latin1{"Mic \xE9", 9};
    // The default is neither the first entry nor the one most rows ask for, so index 3 in a result
    // shows that the default was used.
    const AudioInputs machine{{nameless, mic, usb, usb_again, latin1}, mic};
    const AudioInputs no_default{{mic, usb}, std::nullopt};
    struct Case {
        const char* what;
        AudioInputs inputs;
        std::optional<std::string> wanted;
        std::optional<AudioInputDevice> opened;
        bool missing;
    };
    // "USB Mic" matches the indexes 5 and 6 and must give 5. The missing flag depends on the
    // request alone: it is set even where there is no default to open, and stays clear when
    // nothing was asked and nothing can be opened.
    const std::vector<Case> cases = {
        {"nothing asked: the default", machine, std::nullopt, mic, false},
        {"by exact name, with its own index", machine, "USB Mic", usb, false},
        {"the first of two devices of one name", machine, "USB Mic", usb, false},
        {"case differs", machine, "usb mic", mic, true},
        {"a trailing space", machine, "USB Mic ", mic, true},
        {"a prefix", machine, "USB", mic, true},
        {"empty", machine, "", mic, true},
        {"an unreadable name is never chosen", machine, "Unknown Device", mic, true},
        {"a name that is not UTF-8 goes by its replaced id", machine, "Mic \xEF\xBF\xBD", latin1, false},
        {"not by its raw bytes", machine, "Mic \xE9", mic, true},
        {"missing and no default", no_default, "Nothing", std::nullopt, true},
        {"no default asked for none", no_default, std::nullopt, std::nullopt, false},
        {"the default need not be listed", AudioInputs{{}, usb}, "Mic", usb, true},
        {"no devices at all", AudioInputs{}, "Mic", std::nullopt, true},
    };
    for (const Case& c : cases) {
        const InputChoice choice = choose_input(c.inputs, c.wanted);
        EXPECT_EQ(choice.device, c.opened) << c.what;
        EXPECT_EQ(choice.requested_missing, c.missing) << c.what;
    }
}

TEST(AudioInputs, IdsAreTheNamesAsText) {
    EXPECT_EQ(input_device_id("USB Mic"), "USB Mic");
    EXPECT_EQ(input_device_id(std::nullopt), "Unknown Device");
    // Each of the two invalid bytes becomes a replacement character of its own.
    EXPECT_EQ(input_device_id(std::string("Mic \xFF\xFE", 6)), "Mic \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(input_device_id(""), "");
}

}  // namespace
