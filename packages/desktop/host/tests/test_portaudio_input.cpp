#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/audio_devices.h"
#include "transcription/audio_capture.h"
#include "transcription/portaudio_input.h"

namespace {

using namespace versari::transcription;

TEST(PortAudioInput, CapturesFromTheDefaultMicrophone) {
    PortAudioInput input;
    if (!input.default_input_device()) GTEST_SKIP() << "no audio input device on this machine";
    auto capture = AudioCapture::open(input, std::nullopt);
    EXPECT_GT(capture->sample_rate(), 0U);
    auto reader = capture->take_reader();
    ASSERT_TRUE(reader);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (reader->occupancy() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(reader->occupancy(), 0U);
}

TEST(PortAudioInput, ListsTheSameDevicesAsTheDeviceCommand) {
    PortAudioInput input;
    std::vector<InputDevice> devices;
    try {
        devices = input.input_devices();
    } catch (const AudioInputError& e) {
        GTEST_SKIP() << "PortAudio unavailable: " << e.what();
    }
    // The capture picks its device by the names the page was given: the same names, in the same order.
    std::vector<std::optional<std::string>> names;
    for (const InputDevice& device : devices) {
        EXPECT_GE(device.index, 0);
        names.push_back(device.name);
    }
    versari::commands::PortAudioDevices command_devices;
    EXPECT_EQ(names, command_devices.inputs().names);
    const auto default_device = input.default_input_device();
    EXPECT_EQ(default_device ? default_device->name : std::nullopt, command_devices.inputs().default_name);
}

}  // namespace
