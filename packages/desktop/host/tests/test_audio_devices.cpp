// The real PortAudio enumeration: CI has no sound card, so the list may be empty, but it must answer.
#include "commands/audio_devices.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include "commands/system_info.h"

namespace {

using namespace versari::commands;

TEST(PortAudioDevices, RealEnumerationAnswersAList) {
    PortAudioDevices devices;
    const nlohmann::ordered_json list = audio_device_list(devices);
    ASSERT_TRUE(list.is_array());
    int defaults = 0;
    for (const auto& device : list) {
        ASSERT_EQ(device.size(), 3U);
        EXPECT_EQ(device.begin().key(), "id");
        EXPECT_EQ(device["id"], device["name"]);
        EXPECT_FALSE(device["name"].get<std::string>().empty());
        defaults += device["isDefault"].get<bool>() ? 1 : 0;
    }
    std::cout << "PortAudio reports " << list.size() << " input device(s), " << defaults << " default\n";
}

TEST(PortAudio, OneLibraryWhileHeldAndFreshAfterRelease) {
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
    auto first = PortAudio::acquire();
    auto second = PortAudio::acquire();
    EXPECT_EQ(first, second);
    // An enumeration while a holder (as a capture would) keeps the library must not terminate it.
    PortAudioDevices devices;
    devices.inputs();
    EXPECT_GE(Pa_GetDeviceCount(), 0) << "PortAudio was terminated under a holder";
    first.reset();
    EXPECT_GE(Pa_GetDeviceCount(), 0) << "terminated while a second holder remains";
    second.reset();
    // The last release terminates it; the next enumeration sets it up afresh and ends it again.
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
    EXPECT_NO_THROW(devices.inputs());
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

}  // namespace
