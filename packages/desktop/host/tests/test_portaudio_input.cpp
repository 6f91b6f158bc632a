// The real PortAudio: CI has no sound card, so the device list may be empty, but the set-ups must hold.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <portaudio.h>

#include "commands/audio_devices.h"
#include "transcription/audio_capture.h"
#include "transcription/portaudio_input.h"

namespace {

using namespace versari::transcription;

TEST(PortAudioInput, CapturesFromTheDefaultMicrophone) {
    PortAudioInput input;
    std::optional<InputDevice> device;
    try {
        device = input.set_up()->devices().default_device;
    } catch (const AudioInputError&) {
    }
    if (!device) GTEST_SKIP() << "no audio input device on this machine";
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

// The capture chooses from the list the device command reports; a listing made while a capture holds the
// library shares its set-up, so even the indexes agree, and it does not end that set-up.
TEST(PortAudioInput, TheDeviceCommandListsWhatTheCaptureChoosesFrom) {
    ASSERT_EQ(Pa_GetDeviceCount(), paNotInitialized);
    PortAudioInput input;
    std::unique_ptr<InputSetup> setup;
    InputDevices devices;
    try {
        setup = input.set_up();
        devices = setup->devices();
    } catch (const AudioInputError& e) {
        GTEST_SKIP() << "PortAudio unavailable: " << e.what();
    }
    const int count = Pa_GetDeviceCount();
    EXPECT_GE(count, 0) << "the set-up did not hold the library";
    for (const InputDevice& device : devices.devices) {
        EXPECT_GE(device.index, 0);
        EXPECT_LT(device.index, count);
    }
    versari::commands::PortAudioDevices command_devices;
    EXPECT_EQ(command_devices.inputs(), devices);
    EXPECT_EQ(Pa_GetDeviceCount(), count) << "the listing ended or renewed the capture's set-up";
    setup.reset();
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized) << "the library outlived its last holder";
}

}  // namespace
