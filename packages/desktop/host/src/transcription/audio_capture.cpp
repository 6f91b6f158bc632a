/*
 * Opens an input device and turns its interleaved blocks into mono samples in a ring. open() goes
 * through set-up, device choice, configuration, ring, callbacks and start in that order. From then
 * on the stream's callbacks run deliver(), which mixes a block piece by piece and pushes it, while
 * the owner takes the reading end once. Both sides share the recording flag: the callback checks
 * it for each block and stop() clears it.
 */
#include "transcription/audio_capture.h"

#include <algorithm>
#include <vector>

#include <spdlog/spdlog.h>

#include "versari/fw/error.h"
#include "versari/fw/plugins/log.h"

namespace versari::transcription {
namespace {

// Frames mixed at a time. A larger block is cut into pieces, so this does not limit the block
// size.
constexpr std::size_t kMonoBlock = 4096;

std::shared_ptr<spdlog::logger> capture_log() {
    return spdlog::default_logger()->clone("versari::transcription::audio_capture");
}

// What the capture thread touches: the flag, the ring's writing end and a mono buffer made up front so the
// callback never allocates.
struct InputCallbackState {
    // Shared with the AudioCapture, whose stop() clears it.
    std::shared_ptr<std::atomic<bool>> recording;
    SampleRing::Writer writer;
    std::uint16_t channels;
    std::vector<float> mono = std::vector<float>(kMonoBlock);

    template <typename Sample>
    std::size_t deliver(std::span<const Sample> block) {
        // At least 1, so a channel count of 0 does not divide by zero below.
        const std::size_t frame_samples = std::max<std::size_t>(channels, 1);
        // After a stop the whole block is reported as kept, so the dropped samples do not look
        // like a full ring to the caller.
        if (!recording->load()) return block.size() / frame_samples;
        // A whole number of frames, so no frame is split between two pieces. With 2 channels a
        // piece is 8192 samples: a block of 10000 samples goes out as 4096 frames and then 904.
        const std::size_t piece = mono.size() * frame_samples;
        std::size_t kept = 0;
        for (std::size_t offset = 0; offset < block.size(); offset += piece) {
            const auto part = block.subspan(offset, std::min(piece, block.size() - offset));
            const std::size_t frames = mix_down(part, channels, mono);
            const std::size_t stored = writer.push(std::span<const float>(mono.data(), frames));
            kept += stored;
            // The ring is full. The rest of the block is given up, and the count returned tells
            // the caller how much got in.
            if (stored < frames) break;
        }
        return kept;
    }
};

// The device the page asked for, else the default one, from one listing of the set-up.
std::optional<InputDevice> choose_device(InputSetup* setup, const std::optional<std::string>& device_id) {
    InputDevices devices;
    if (setup != nullptr) {
        try {
            devices = setup->devices();
        } catch (const AudioInputError&) {
            // An unreadable list is treated like a missing name, and there is no default to fall back to.
        }
    }
    // After a failed or absent set-up this chooses from an empty listing.
    const commands::InputChoice choice = commands::choose_input(devices, device_id);
    if (choice.requested_missing) {
        capture_log()->warn("[audio_capture] Requested device '{}' not found, falling back to default",
                            fw::page_value(*device_id));
    }
    return choice.device;
}

}  // namespace

// Each output sample is the plain average of its frame, so the result cannot be louder than the
// loudest channel. The smaller of the two buffers sets the number of frames.
std::size_t mix_down(std::span<const float> interleaved, std::uint16_t channels, std::span<float> mono) {
    if (channels == 0) return 0;
    const std::size_t frames = std::min(interleaved.size() / channels, mono.size());
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0F;
        for (std::size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
        mono[f] = sum / static_cast<float>(channels);
    }
    return frames;
}

std::size_t mix_down(std::span<const std::int16_t> interleaved, std::uint16_t channels,
                     std::span<float> mono) {
    if (channels == 0) return 0;
    const std::size_t frames = std::min(interleaved.size() / channels, mono.size());
    for (std::size_t f = 0; f < frames; ++f) {
        // 32 bits are enough: even 65535 channels at -32768 add up to -2147450880.
        std::int32_t sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
        // The division by the channel count is done on integers: 3 and 4 average to 3, not 3.5. An
        // average of -32768 comes out slightly below -1.
        mono[f] = static_cast<float>(sum / static_cast<std::int32_t>(channels)) / 32767.0F;
    }
    return frames;
}

AudioCapture::AudioCapture(Token, std::shared_ptr<std::atomic<bool>> recording, std::uint32_t rate,
                           std::uint16_t channels, SampleRing::Reader reader,
                           std::unique_ptr<InputStream> stream)
    : recording_(std::move(recording)),
      sample_rate_(rate),
      channels_(channels),
      reader_(std::move(reader)),
      stream_(std::move(stream)) {}

std::unique_ptr<AudioCapture> AudioCapture::open(AudioInput& input,
                                                 const std::optional<std::string>& device_id) {
    // One set-up for the whole opening, kept by the stream: the index chosen is the one that is opened.
    std::unique_ptr<InputSetup> setup;
    try {
        setup = input.set_up();
    } catch (const AudioInputError&) {
        // A library that cannot be set up has no device to offer.
    }
    const std::optional<InputDevice> device = choose_device(setup.get(), device_id);
    // Also guards the use of `setup` below, which may be null after a failed set-up.
    if (!device) throw std::runtime_error("No audio input device available");

    InputConfig config;
    try {
        config = setup->default_input_config(*device);
    } catch (const AudioInputError& e) {
        throw std::runtime_error(std::string("Cannot get input config: ") + e.what());
    }

    auto [writer, reader] = SampleRing::create();
    // True before the stream starts, so the very first block is already recorded.
    auto recording = std::make_shared<std::atomic<bool>>(true);
    // Held through a shared pointer because std::function needs copyable callables, and because
    // both sample callbacks must feed the same writer and buffer.
    auto state = std::make_shared<InputCallbackState>(
        InputCallbackState{recording, std::move(writer), config.channels});

    StreamCallbacks callbacks;
    callbacks.on_f32 = [state](std::span<const float> block) { return state->deliver(block); };
    callbacks.on_i16 = [state](std::span<const std::int16_t> block) { return state->deliver(block); };
    callbacks.on_error = [](std::string_view error) {
        capture_log()->error("[audio_capture] audio stream reported an error: {}", error);
    };

    // Only F32 is opened as float; I16 and Other both take the 16-bit path.
    const bool as_float = config.format == SampleFormat::F32;
    std::unique_ptr<InputStream> stream;
    try {
        stream = setup->build_input_stream(*device, config, as_float ? SampleFormat::F32 : SampleFormat::I16,
                                           std::move(callbacks));
    } catch (const AudioInputError& e) {
        throw std::runtime_error(std::string(as_float ? "Failed to build input stream: "
                                                      : "Failed to build 16-bit input stream: ") +
                                 e.what());
    }
    try {
        stream->start();
    } catch (const AudioInputError& e) {
        // Leaving by this throw destroys `stream`, which closes it.
        throw std::runtime_error(std::string("Failed to start audio stream: ") + e.what());
    }

    return std::make_unique<AudioCapture>(Token{}, std::move(recording), config.sample_rate, config.channels,
                                          std::move(reader), std::move(stream));
}

AudioCapture::~AudioCapture() {
    // The flag goes down first, so blocks that still arrive while the stream closes are dropped.
    stop();
    stream_.reset();
}

std::optional<SampleRing::Reader> AudioCapture::take_reader() {
    std::optional<SampleRing::Reader> taken = std::move(reader_);
    // Moving from an optional leaves it engaged, so without this reset a second call would hand
    // out a moved-from reader.
    reader_.reset();
    return taken;
}

// Returns without waiting for the callback: a block that has already passed the check in deliver()
// is still pushed.
void AudioCapture::stop() { recording_->store(false, std::memory_order_seq_cst); }

}  // namespace versari::transcription
