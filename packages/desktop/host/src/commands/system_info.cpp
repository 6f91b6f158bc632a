/*
 * Answers the page's questions about processor, audio inputs and platform. The command handlers at
 * the end supply the real sources, online_cpu_count and PortAudioDevices, to hardware_info and
 * audio_device_list, which build the JSON from whatever source they are given. A processor count
 * that fails is replaced by a usable value, whereas a failed device enumeration is reported to the
 * page as an error.
 */
#include "system_info.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "main/platform.h"
#include "versari/fw/error.h"

namespace versari::commands {

long online_cpu_count() {
    // glibc reads sysfs for this; /proc/cpuinfo covers systems where that is not mounted.
    if (const long online = ::sysconf(_SC_NPROCESSORS_ONLN); online > 0) return online;
    std::ifstream cpuinfo("/proc/cpuinfo");
    long count = 0;
    for (std::string line; std::getline(cpuinfo, line);) {
        // Counts only lines that begin with the word, one per logical processor; a file that
        // cannot be opened yields no lines and so 0.
        if (line.rfind("processor", 0) == 0) ++count;
    }
    return count;
}

fw::Json hardware_info(const CpuCount& cpu_count) {
    long cores = 0;
    try {
        cores = cpu_count();
    } catch (const std::exception&) {
        cores = 0;
    }
    fw::Json info;
    // Never below 1: a count of 8 gives 8, while 0, a negative count or an exception gives 1.
    info["cpuCores"] = cores > 0 ? static_cast<unsigned long>(cores) : 1UL;
    info["gpuAvailable"] = false;
    info["gpuBackend"] = "CPU only";
    return info;
}

fw::Json audio_device_list(AudioDevices& devices) {
    AudioInputs inputs;
    try {
        inputs = devices.inputs();
    } catch (const AudioDeviceError& e) {
        throw fw::CommandError(std::string("Failed to enumerate audio devices: ") + e.what());
    }
    auto list = fw::Json::array();
    // Two kinds of absence stay apart here: a null pointer means no default device, an empty
    // optional behind it a default device without a name.
    const std::optional<std::string>* default_name =
        inputs.default_device ? &inputs.default_device->name : nullptr;
    for (const AudioInputDevice& input : inputs.devices) {
        // The default is matched on the raw bytes; the page gets text, so unreadable bytes become U+FFFD.
        const bool is_default =
            input.name.has_value() && default_name != nullptr && *default_name == input.name;
        const std::string id = input_device_id(input.name);
        fw::Json device;
        device["id"] = id;
        device["name"] = id;
        device["isDefault"] = is_default;
        list.push_back(std::move(device));
    }
    return list;
}

fw::Task<fw::Json> get_hardware_info(const fw::Invocation&) { co_return hardware_info(online_cpu_count); }

fw::Task<fw::Json> list_audio_devices(const fw::Invocation&) {
    PortAudioDevices devices;
    co_return audio_device_list(devices);
}

fw::Json client_platform(const fw::Invocation&) { return host::platform_text(); }

}  // namespace versari::commands
