/*
 * Captures audio from an input device through PortAudio and passes the samples to the caller's
 * callbacks. set_up acquires the library; the resulting setup lists devices, picks a configuration
 * and builds streams, which are opened at once but deliver nothing until started. The setup and
 * its streams share ownership of the library, so it stays loaded while a stream exists. Failures
 * PortAudio reports while opening or starting become AudioInputError, while a stream that stops
 * later is reported through the error callback.
 */
#include "transcription/portaudio_input.h"

#include <algorithm>
#include <atomic>

#include <portaudio.h>

#include "commands/audio_devices.h"

namespace versari::transcription {
namespace {

using commands::PortAudio;

// PortAudio's error codes are negative; zero and positive values count as success.
void check(PaError error) {
    if (error < 0) throw AudioInputError(Pa_GetErrorText(error));
}

// PortAudio keeps a raw pointer to this object for its callbacks, so it must stay at one address
// until the stream is closed.
class PortAudioStream final : public InputStream {
  public:
    PortAudioStream(std::shared_ptr<PortAudio> owner, SampleFormat format, std::uint16_t channels,
                    StreamCallbacks callbacks)
        : owner_(std::move(owner)), format_(format), channels_(channels), callbacks_(std::move(callbacks)) {}

    ~PortAudioStream() override {
        // Null when opening failed, so there is nothing to close.
        if (stream_ == nullptr) return;
        const auto guard = owner_->lock();
        // Set before the abort, because ending the stream triggers on_finished, which would
        // otherwise report a deliberate close as an error.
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
        // PortAudio accepts this callback only while the stream is stopped, so it is set between
        // opening and starting.
        const PaError finished = Pa_SetStreamFinishedCallback(stream_, &on_finished);
        if (finished < 0) {
            Pa_CloseStream(stream_);
            // Cleared before check throws, so that the destructor does not close the stream a
            // second time.
            stream_ = nullptr;
            check(finished);
        }
    }

    void start() override {
        const auto guard = owner_->lock();
        check(Pa_StartStream(stream_));
    }

  private:
    // Runs on PortAudio's own thread and must return quickly. The buffer size is left to PortAudio
    // and may change from call to call.
    static int on_data(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        // A call without input is skipped, but the stream is kept running.
        if (input == nullptr) return paContinue;
        // Samples are interleaved, so 256 frames of two channels make a span of 512.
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
    // Atomic because the destructor writes it while PortAudio's thread may read it in on_finished.
    std::atomic<bool> closing_{false};
};

// Everything a capture does with PortAudio goes through this one holder of the library.
class PortAudioSetup final : public InputSetup {
  public:
    explicit PortAudioSetup(std::shared_ptr<PortAudio> library) : library_(std::move(library)) {}

    InputDevices devices() override {
        try {
            return commands::list_inputs(*library_);
        } catch (const commands::AudioDeviceError& e) {
            // Translated so that callers deal with a single exception type.
            throw AudioInputError(e.what());
        }
    }

    InputConfig default_input_config(const InputDevice& device) override {
        const auto guard = library_->lock();
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device.index);
        if (info == nullptr || info->maxInputChannels <= 0)
            throw AudioInputError(Pa_GetErrorText(paInvalidDevice));
        InputConfig config;
        // At most two channels are asked for: a device with eight gives 2, a mono one gives 1.
        config.channels = static_cast<std::uint16_t>(std::min(info->maxInputChannels, 2));
        config.sample_rate = static_cast<std::uint32_t>(info->defaultSampleRate);
        PaStreamParameters probe{};
        probe.device = device.index;
        probe.channelCount = config.channels;
        probe.sampleFormat = paFloat32;
        probe.suggestedLatency = info->defaultLowInputLatency;
        // Float is preferred when the device accepts it with these channels and this rate. The
        // 16-bit fallback is not probed, so a device that refuses it too fails when the stream is
        // opened.
        config.format = Pa_IsFormatSupported(&probe, nullptr, info->defaultSampleRate) == paFormatIsSupported
                            ? SampleFormat::F32
                            : SampleFormat::I16;
        return config;
    }

    std::unique_ptr<InputStream> build_input_stream(const InputDevice& device, const InputConfig& config,
                                                    SampleFormat format, StreamCallbacks callbacks) override {
        auto stream =
            std::make_unique<PortAudioStream>(library_, format, config.channels, std::move(callbacks));
        // If this throws, the half-built stream is destroyed on the way out and the caller gets
        // only the exception.
        stream->open(device.index, config.sample_rate);
        return stream;
    }

  private:
    std::shared_ptr<PortAudio> library_;
};

}  // namespace

std::unique_ptr<InputSetup> PortAudioInput::set_up() {
    try {
        return std::make_unique<PortAudioSetup>(PortAudio::acquire());
    } catch (const commands::AudioDeviceError& e) {
        throw AudioInputError(e.what());
    }
}

}  // namespace versari::transcription
