#include "transcription/portaudio_input.h"

#include <algorithm>
#include <atomic>

#include <portaudio.h>

#include "commands/audio_devices.h"

namespace versari::transcription {
namespace {

using commands::PortAudio;

std::shared_ptr<PortAudio> library() {
    try {
        return PortAudio::acquire();
    } catch (const std::exception& e) {
        throw AudioInputError(e.what());
    }
}

void check(PaError error) {
    if (error < 0) throw AudioInputError(Pa_GetErrorText(error));
}

InputDevice describe(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    InputDevice device;
    device.index = index;
    if (info != nullptr && info->name != nullptr) device.name = info->name;
    return device;
}

class PortAudioStream final : public InputStream {
  public:
    PortAudioStream(std::shared_ptr<PortAudio> owner, SampleFormat format, std::uint16_t channels,
                    StreamCallbacks callbacks)
        : owner_(std::move(owner)), format_(format), channels_(channels), callbacks_(std::move(callbacks)) {}

    ~PortAudioStream() override {
        if (stream_ == nullptr) return;
        const auto guard = owner_->lock();
        closing_ = true;
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
    }

    void open(PaDeviceIndex device, double rate) {
        PaStreamParameters input{};
        input.device = device;
        input.channelCount = channels_;
        input.sampleFormat = format_ == SampleFormat::F32 ? paFloat32 : paInt16;
        input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
        const auto guard = owner_->lock();
        check(Pa_OpenStream(&stream_, &input, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag, &on_data,
                            this));
        const PaError finished = Pa_SetStreamFinishedCallback(stream_, &on_finished);
        if (finished < 0) {
            Pa_CloseStream(stream_);
            stream_ = nullptr;
            check(finished);
        }
    }

    void start() override {
        const auto guard = owner_->lock();
        check(Pa_StartStream(stream_));
    }

  private:
    static int on_data(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        if (input == nullptr) return paContinue;
        const std::size_t samples = frames * self->channels_;
        if (self->format_ == SampleFormat::F32) {
            self->callbacks_.on_f32(std::span<const float>(static_cast<const float*>(input), samples));
        } else {
            self->callbacks_.on_i16(
                std::span<const std::int16_t>(static_cast<const std::int16_t*>(input), samples));
        }
        return paContinue;
    }

    // PortAudio has no error callback; a stream that ends without being closed by us is the error case.
    static void on_finished(void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        if (!self->closing_ && self->callbacks_.on_error)
            self->callbacks_.on_error("the input stream stopped");
    }

    std::shared_ptr<PortAudio> owner_;
    SampleFormat format_;
    std::uint16_t channels_;
    StreamCallbacks callbacks_;
    PaStream* stream_ = nullptr;
    std::atomic<bool> closing_{false};
};

}  // namespace

std::vector<InputDevice> PortAudioInput::input_devices() {
    const auto owner = library();
    const auto guard = owner->lock();
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    check(host);
    const PaHostApiInfo* info = Pa_GetHostApiInfo(host);
    if (info == nullptr) throw AudioInputError(Pa_GetErrorText(paInvalidHostApi));
    std::vector<InputDevice> devices;
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        check(index);
        const PaDeviceInfo* device = Pa_GetDeviceInfo(index);
        if (device == nullptr || device->maxInputChannels <= 0) continue;
        devices.push_back(describe(index));
    }
    return devices;
}

std::optional<InputDevice> PortAudioInput::default_input_device() {
    std::shared_ptr<PortAudio> owner;
    try {
        owner = library();
    } catch (const AudioInputError&) {
        return std::nullopt;
    }
    const auto guard = owner->lock();
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    if (host < 0) return std::nullopt;
    const PaHostApiInfo* info = Pa_GetHostApiInfo(host);
    if (info == nullptr || info->defaultInputDevice == paNoDevice) return std::nullopt;
    return describe(info->defaultInputDevice);
}

InputConfig PortAudioInput::default_input_config(const InputDevice& device) {
    const auto owner = library();
    const auto guard = owner->lock();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device.index);
    if (info == nullptr || info->maxInputChannels <= 0)
        throw AudioInputError(Pa_GetErrorText(paInvalidDevice));
    InputConfig config;
    config.channels = static_cast<std::uint16_t>(std::min(info->maxInputChannels, 2));
    config.sample_rate = static_cast<std::uint32_t>(info->defaultSampleRate);
    PaStreamParameters probe{};
    probe.device = device.index;
    probe.channelCount = config.channels;
    probe.sampleFormat = paFloat32;
    probe.suggestedLatency = info->defaultLowInputLatency;
    config.format = Pa_IsFormatSupported(&probe, nullptr, info->defaultSampleRate) == paFormatIsSupported
                        ? SampleFormat::F32
                        : SampleFormat::I16;
    return config;
}

std::unique_ptr<InputStream> PortAudioInput::build_input_stream(const InputDevice& device,
                                                                const InputConfig& config,
                                                                SampleFormat format,
                                                                StreamCallbacks callbacks) {
    auto stream = std::make_unique<PortAudioStream>(library(), format, config.channels, std::move(callbacks));
    stream->open(device.index, config.sample_rate);
    return stream;
}

}  // namespace versari::transcription
