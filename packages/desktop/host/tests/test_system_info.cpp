// Processor count and the audio input list as the page receives them.
#include "commands/system_info.h"

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include <regex>

#include "audio_devices_double.h"
#include "main/router.h"
#include "versari/fw/host.h"

namespace {

namespace fw = versari::fw;
using namespace versari::commands;
using versari::testing::ListAudioDevices;

TEST(HardwareInfo, ExactRecordWithKeysInOrder) {
    // The dumped text is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(hardware_info([] { return 8L; }).dump(),
              R"({"cpuCores":8,"gpuAvailable":false,"gpuBackend":"CPU only"})");
}

TEST(HardwareInfo, NoCountOrAFailingSourceGivesOne) {
    EXPECT_EQ(hardware_info([] { return 0L; })["cpuCores"], 1);
    EXPECT_EQ(hardware_info([] { return -1L; })["cpuCores"], 1);
    // The exception does not reach the caller: the record still comes back, with the same 1 that
    // stands in for a count of 0 or -1.
    EXPECT_EQ(hardware_info([]() -> long { throw std::runtime_error("no sysfs"); })["cpuCores"], 1);
}

// The kernel's own list of online processors, read apart from the count under test.
TEST(HardwareInfo, RealCountIsTheKernelsOnlineProcessors) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    long listed = 0;
    for (std::string line; std::getline(cpuinfo, line);) {
        // The kernel writes one such line for each online processor, so 8 processors give 8.
        if (line.starts_with("processor")) ++listed;
    }
    // No such line means the file is absent or laid out differently, which says nothing about the
    // count under test.
    if (listed == 0) GTEST_SKIP() << "no /proc/cpuinfo here";
    EXPECT_EQ(online_cpu_count(), listed);
}

// Devices listed under these names with indexes from 0, and a default device (index 7) by its name.
AudioInputs listed(std::optional<std::optional<std::string>> default_name,
                   const std::vector<std::optional<std::string>>& names) {
    AudioInputs inputs;
    // The index is the size before the push, so the first device gets 0.
    for (const auto& name : names) inputs.devices.push_back({name, static_cast<int>(inputs.devices.size())});
    // The outer optional says whether there is a default device, the inner one whether its name
    // could be read. Index 7 lies outside the short lists used here, so a device marked as default
    // can only have matched by name.
    if (default_name) inputs.default_device = AudioInputDevice{*default_name, 7};
    return inputs;
}

TEST(AudioDeviceList, BuildsRecordsFromTheDevices) {
    // The first field appears in the failure message and tells which case broke.
    struct Case {
        const char* what;
        AudioInputs inputs;
        const char* expected;
    };
    // Names are compared as the system gave them, before any replacement. "usb" is not "USB"; an
    // unreadable name is shown as "Unknown Device" but does not match a default really called
    // that; and two names ending in different invalid bytes look the same once sent, yet only the
    // first is marked.
    const std::vector<Case> cases = {
        {"none", listed("Mic", {}), "[]"},
        {"no default", listed(std::nullopt, {"Mic", "USB"}),
         R"([{"id":"Mic","name":"Mic","isDefault":false},{"id":"USB","name":"USB","isDefault":false}])"},
        {"default marked by exact name, both duplicates", listed("USB", {"usb", "USB", "Mic", "USB"}),
         R"([{"id":"usb","name":"usb","isDefault":false},{"id":"USB","name":"USB","isDefault":true},)"
         R"({"id":"Mic","name":"Mic","isDefault":false},{"id":"USB","name":"USB","isDefault":true}])"},
        {"unreadable name", listed("Unknown Device", {std::nullopt}),
         R"([{"id":"Unknown Device","name":"Unknown Device","isDefault":false}])"},
        {"unreadable default name marks nothing, not even an unreadable name",
         listed(std::optional<std::string>(), {std::nullopt, "Mic"}),
         R"([{"id":"Unknown Device","name":"Unknown Device","isDefault":false},)"
         R"({"id":"Mic","name":"Mic","isDefault":false}])"},
        {"non-UTF-8 name sent replaced, compared raw", listed("Mic \xFF", {"Mic \xFF", "Mic \xFE"}),
         R"([{"id":"Mic \ufffd","name":"Mic \ufffd","isDefault":true},)"
         R"({"id":"Mic \ufffd","name":"Mic \ufffd","isDefault":false}])"},
    };
    for (const Case& c : cases) {
        ListAudioDevices devices(c.inputs);
        EXPECT_EQ(audio_device_list(devices), fw::Json::parse(c.expected)) << c.what;
        EXPECT_EQ(audio_device_list(devices).dump(), fw::Json::parse(c.expected).dump()) << c.what;
    }
}

TEST(AudioDeviceList, EnumerationFailureIsTheCommandsText) {
    ListAudioDevices devices(AudioDeviceError("PortAudio not initialized"));
    try {
        audio_device_list(devices);
        // Reached only if nothing was thrown. FAIL returns from the test and throws nothing by
        // default, so the handler below does not catch it.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The whole text is compared: a fixed beginning, then the message of the device error
        // unchanged.
        EXPECT_STREQ(e.what(), "Failed to enumerate audio devices: PortAudio not initialized");
    }
}

// The three commands as the page calls them, with the real sources.
fw::Json call(fw::Host& host, const std::string& command, bool& ok) {
    // Shared with the resolver, so an answer that arrives after the wait below has given up still
    // finds a live promise.
    auto promise = std::make_shared<std::promise<std::pair<bool, fw::Json>>>();
    auto future = promise->get_future();
    fw::Invocation inv;
    inv.command = command;
    inv.caller = {"main", "main", "versari://localhost/index.html", true};
    // A promise takes one value only; a second answer to the same command would throw here.
    inv.resolver = fw::Resolver(command, [promise](bool o, fw::Json v) { promise->set_value({o, v}); });
    host.dispatch(std::move(inv));
    // Bounds the wait, so a command that never answers fails the test instead of hanging it.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ok = false;
        return "<no answer>";
    }
    auto [answered_ok, value] = future.get();
    ok = answered_ok;
    return value;
}

TEST(SystemInfoCommands, AnswerThroughTheRouter) {
    fw::HostBuilder builder;
    // The application's own handler, so command names and routing are tested along with the
    // results.
    builder.invoke_handler(versari::host::invoke_handler);
    auto host = builder.build_headless(fw::AppConfig{});
    bool ok = false;

    const fw::Json platform = call(*host, "client_platform", ok);
    EXPECT_TRUE(ok);
    // Ties this test to Linux on x86-64.
    EXPECT_EQ(platform, "linux-x86_64");
    EXPECT_TRUE(std::regex_match(platform.get<std::string>(), std::regex("^[a-z0-9_-]{1,32}$")));

    const fw::Json hardware = call(*host, "get_hardware_info", ok);
    EXPECT_TRUE(ok);
    // The record depends on the machine, so it is compared with a direct call instead of fixed
    // text.
    EXPECT_EQ(hardware.dump(), hardware_info(online_cpu_count).dump());

    const fw::Json devices = call(*host, "list_audio_devices", ok);
    EXPECT_TRUE(ok) << devices;
    // The machine may have no audio input at all, so an empty list passes too.
    EXPECT_TRUE(devices.is_array()) << devices;
}

}  // namespace
