#pragma once

// What the page learns about the machine:
//
//   get_hardware_info -> {cpuCores, gpuAvailable, gpuBackend}
//   list_audio_devices -> [{id, name, isDefault}], or "Failed to enumerate audio devices: {}"
//   client_platform -> "linux-x86_64" (sync)

#include <functional>

#include "commands/audio_devices.h"
#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

fw::Task<fw::Json> get_hardware_info(const fw::Invocation& inv);
fw::Task<fw::Json> list_audio_devices(const fw::Invocation& inv);
fw::Json client_platform(const fw::Invocation& inv);

// Online logical processors; 0 when the system does not say. Tests replace it.
using CpuCount = std::function<long()>;
long online_cpu_count();

// {cpuCores, gpuAvailable, gpuBackend}: recognition runs on the processor only.
fw::Json hardware_info(const CpuCount& cpu_count);

// [{id, name, isDefault}] of the input devices. Throws fw::CommandError with the command's error text.
fw::Json audio_device_list(AudioDevices& devices);

}  // namespace versari::commands
