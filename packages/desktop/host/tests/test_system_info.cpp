// Processor count and the audio input list as the page receives them.
#include "commands/system_info.h"

#include <gtest/gtest.h>

#include "audio_devices_double.h"

namespace {

using namespace versari::commands;
using versari::testing::ListAudioDevices;

TEST(HardwareInfo, ExactRecordWithKeysInOrder) {
    EXPECT_EQ(hardware_info([] { return 8L; }).dump(),
              R"({"cpuCores":8,"gpuAvailable":false,"gpuBackend":"CPU only"})");
}

TEST(HardwareInfo, NoCountOrAFailingSourceGivesOne) {
    EXPECT_EQ(hardware_info([] { return 0L; })["cpuCores"], 1);
    EXPECT_EQ(hardware_info([] { return -1L; })["cpuCores"], 1);
    EXPECT_EQ(hardware_info([]() -> long { throw std::runtime_error("no sysfs"); })["cpuCores"], 1);
}

TEST(HardwareInfo, RealCountIsPositive) { EXPECT_GE(online_cpu_count(), 1); }

TEST(AudioDeviceList, BuildsRecordsFromTheDevices) {
    struct Case {
        const char* what;
        AudioInputs inputs;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"none", {"Mic", {}}, "[]"},
        {"no default",
         {std::nullopt, {"Mic", "USB"}},
         R"([{"id":"Mic","name":"Mic","isDefault":false},{"id":"USB","name":"USB","isDefault":false}])"},
        {"default marked by exact name, both duplicates",
         {"USB", {"usb", "USB", "Mic", "USB"}},
         R"([{"id":"usb","name":"usb","isDefault":false},{"id":"USB","name":"USB","isDefault":true},)"
         R"({"id":"Mic","name":"Mic","isDefault":false},{"id":"USB","name":"USB","isDefault":true}])"},
        {"unreadable name",
         {"Unknown Device", {std::nullopt}},
         R"([{"id":"Unknown Device","name":"Unknown Device","isDefault":false}])"},
        {"non-UTF-8 name sent replaced, compared raw",
         {"Mic \xFF", {"Mic \xFF", "Mic \xFE"}},
         R"([{"id":"Mic \ufffd","name":"Mic \ufffd","isDefault":true},)"
         R"({"id":"Mic \ufffd","name":"Mic \ufffd","isDefault":false}])"},
    };
    for (const Case& c : cases) {
        ListAudioDevices devices(c.inputs);
        EXPECT_EQ(audio_device_list(devices), nlohmann::ordered_json::parse(c.expected)) << c.what;
        EXPECT_EQ(audio_device_list(devices).dump(), nlohmann::ordered_json::parse(c.expected).dump())
            << c.what;
    }
}

TEST(AudioDeviceList, EnumerationFailureIsTheCommandsText) {
    ListAudioDevices devices(AudioDeviceError("PortAudio not initialized"));
    try {
        audio_device_list(devices);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to enumerate audio devices: PortAudio not initialized");
    }
}

}  // namespace
