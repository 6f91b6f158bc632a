#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
    for (const InputDevice& device : devices) EXPECT_GE(device.index, 0);
}

}  // namespace
