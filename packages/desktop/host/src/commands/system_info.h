#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "audio_devices.h"

namespace versari::commands {

// Online logical processors; 0 when the system does not say. Tests replace it.
using CpuCount = std::function<long()>;
long online_cpu_count();

// {cpuCores, gpuAvailable, gpuBackend}: recognition runs on the processor only.
nlohmann::ordered_json hardware_info(const CpuCount& cpu_count);

// [{id, name, isDefault}] of the input devices. Throws std::runtime_error with the command's error text.
nlohmann::ordered_json audio_device_list(AudioDevices& devices);

}  // namespace versari::commands
