#include "audio_devices.h"

#include <portaudio.h>

namespace versari::commands {
namespace {

std::recursive_mutex& library_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::weak_ptr<PortAudio>& current_holder() {
    static std::weak_ptr<PortAudio> holder;
    return holder;
}

void check(PaError err) {
    if (err < 0) throw AudioDeviceError(Pa_GetErrorText(err));
}

std::optional<std::string> device_name(PaDeviceIndex index) {
    if (index == paNoDevice) return std::nullopt;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr || info->name == nullptr) return std::nullopt;
    return std::string(info->name);
}

}  // namespace

std::shared_ptr<PortAudio> PortAudio::acquire() {
    const std::lock_guard guard(library_mutex());
    if (auto existing = current_holder().lock()) return existing;
    check(Pa_Initialize());
    auto created = std::make_shared<PortAudio>(Token{});
    current_holder() = created;
    return created;
}

std::unique_lock<std::recursive_mutex> PortAudio::lock() const { return std::unique_lock(library_mutex()); }

PortAudio::~PortAudio() {
    // PortAudio counts initialisations, so a holder acquired while this one was expiring stays valid.
    const std::lock_guard guard(library_mutex());
    Pa_Terminate();
}

AudioInputs PortAudioDevices::inputs() {
    const std::shared_ptr<PortAudio> library = PortAudio::acquire();
    const auto guard = library->lock();

    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    check(host);
    const PaHostApiInfo* host_info = Pa_GetHostApiInfo(host);
    if (host_info == nullptr) throw AudioDeviceError(Pa_GetErrorText(paInvalidHostApi));

    AudioInputs result;
    result.default_name = device_name(host_info->defaultInputDevice);
    for (int i = 0; i < host_info->deviceCount; ++i) {
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        check(device);
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr || info->maxInputChannels <= 0) continue;
        result.names.push_back(info->name == nullptr ? std::nullopt : std::optional<std::string>(info->name));
    }
    return result;
}

}  // namespace versari::commands
