/*
 * Shares one PortAudio set-up across the process and reads the default host API's inputs through
 * it. The holder is kept as a weak pointer, so the set-up lives only as long as some caller keeps
 * its shared pointer. Acquiring, terminating and listing take the same mutex, which is recursive
 * so that a thread already holding it can enter these steps again.
 */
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
    // PortAudio returns indices and error codes in one signed value, so host and device indices
    // pass through here too and only negatives throw.
    if (err < 0) throw AudioDeviceError(Pa_GetErrorText(err));
}

AudioInputDevice describe(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    AudioInputDevice device;
    device.index = index;
    if (info != nullptr && info->name != nullptr) device.name = std::string(info->name);
    return device;
}

}  // namespace

std::shared_ptr<PortAudio> PortAudio::acquire() {
    const std::lock_guard guard(library_mutex());
    // An expired holder gives null here, which leads to a fresh initialisation.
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

AudioInputs list_inputs(const PortAudio& library) {
    const auto guard = library.lock();
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    check(host);
    const PaHostApiInfo* host_info = Pa_GetHostApiInfo(host);
    if (host_info == nullptr) throw AudioDeviceError(Pa_GetErrorText(paInvalidHostApi));

    AudioInputs result;
    if (host_info->defaultInputDevice != paNoDevice)
        result.default_device = describe(host_info->defaultInputDevice);
    for (int i = 0; i < host_info->deviceCount; ++i) {
        // The loop counts within the host API, while device queries take PortAudio's global index.
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        check(device);
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr || info->maxInputChannels <= 0) continue;
        result.devices.push_back(describe(device));
    }
    return result;
}

// The temporary shared pointer lives until the full expression ends, so PortAudio stays
// initialised for the whole listing.
AudioInputs PortAudioDevices::inputs() { return list_inputs(*PortAudio::acquire()); }

}  // namespace versari::commands
