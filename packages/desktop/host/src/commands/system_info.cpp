#include "system_info.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "utf8.h"

namespace versari::commands {

long online_cpu_count() {
    // glibc reads sysfs for this; /proc/cpuinfo covers systems where that is not mounted.
    if (const long online = ::sysconf(_SC_NPROCESSORS_ONLN); online > 0) return online;
    std::ifstream cpuinfo("/proc/cpuinfo");
    long count = 0;
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("processor", 0) == 0) ++count;
    }
    return count;
}

nlohmann::ordered_json hardware_info(const CpuCount& cpu_count) {
    long cores = 0;
    try {
        cores = cpu_count();
    } catch (const std::exception&) {
        cores = 0;
    }
    nlohmann::ordered_json info;
    info["cpuCores"] = cores > 0 ? static_cast<unsigned long>(cores) : 1UL;
    info["gpuAvailable"] = false;
    info["gpuBackend"] = "CPU only";
    return info;
}

nlohmann::ordered_json audio_device_list(AudioDevices& devices) {
    AudioInputs inputs;
    try {
        inputs = devices.inputs();
    } catch (const AudioDeviceError& e) {
        throw std::runtime_error(std::string("Failed to enumerate audio devices: ") + e.what());
    }
    auto list = nlohmann::ordered_json::array();
    for (const auto& raw : inputs.names) {
        // The default is matched on the raw bytes; the page gets text, so unreadable bytes become U+FFFD.
        const bool is_default = raw.has_value() && inputs.default_name == raw;
        const std::string name = raw.has_value() ? to_utf8_lossy(*raw) : "Unknown Device";
        nlohmann::ordered_json device;
        device["id"] = name;
        device["name"] = name;
        device["isDefault"] = is_default;
        list.push_back(std::move(device));
    }
    return list;
}

}  // namespace versari::commands
