/*
 * Reads WAV files into clips, converts, joins and makes clips, and plays one clip from a thread of
 * its own into a stream's callbacks, paced by the steady clock. An input hands out set-ups and a
 * set-up builds streams; they share one immutable set of options and one state block, whose mutex
 * guards the counters, the played flag and the list of running streams. A stream starts its thread
 * in start() and ends it in its destructor, so closing a stream means destroying it. A set-up
 * counts as held until the set-up object and the streams built from it are gone.
 */
#include "transcription/file_audio_input.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "transcription/resampler.h"

namespace versari::transcription {

// The integer division drops an incomplete last frame: 48,000 stereo samples at 16,000 Hz are
// 24,000 frames, so 1.5 seconds. A clip without channels or rate has no length instead of a
// division by zero.
double AudioClip::seconds() const {
    if (channels == 0 || sample_rate == 0) return 0.0;
    return static_cast<double>(samples.size() / channels) / sample_rate;
}

namespace {

// Each byte is widened to 32 bits before its shift, because a top byte of 0x80 or more shifted as
// a signed int would reach the sign bit. The caller makes sure that four bytes are there.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Walks the RIFF chunks in file order and returns at the first "data" chunk it can decode. The
// format has to come before the data; a "data" chunk met earlier is passed over like an unknown
// one.
AudioClip read_wav(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    // The length is tested first so that both comparisons stay inside the buffer. The RIFF length
    // in bytes 4 to 7 is not looked at; the real file size bounds the walk.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw std::runtime_error(path.string() + " is not a WAV file");
    }
    std::uint16_t format = 0;
    std::uint16_t bits = 0;
    AudioClip clip;
    bool have_format = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = le32(&bytes[pos + 4]);
        const std::size_t body = pos + 8;
        // A chunk that claims more than the file holds is cut at the end of the file, so a
        // recording that was broken off still gives the samples it has.
        const std::size_t end = std::min<std::size_t>(bytes.size(), body + size);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && end - body >= 16) {
            format = le16(&bytes[body]);
            clip.channels = le16(&bytes[body + 2]);
            clip.sample_rate = le32(&bytes[body + 4]);
            bits = le16(&bytes[body + 14]);
            // 0xFFFE marks the extensible header, where the actual format code is the first two
            // bytes of the sub-format field, 24 bytes into the chunk.
            if (format == 0xFFFE && end - body >= 26) format = le16(&bytes[body + 24]);
            have_format = true;
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0 && have_format) {
            if (clip.channels == 0 || clip.sample_rate == 0) break;
            if (format == 1 && bits == 16) {
                // The bound i + 1 < end leaves out a lone trailing byte. Dividing by 32768 maps
                // -32768 to exactly -1.0 and 32767 to just under 1.0.
                for (std::size_t i = body; i + 1 < end; i += 2) {
                    clip.samples.push_back(static_cast<float>(static_cast<std::int16_t>(le16(&bytes[i]))) /
                                           32768.0F);
                }
                return clip;
            }
            if (format == 3 && bits == 32) {
                for (std::size_t i = body; i + 3 < end; i += 4) {
                    float value = 0.0F;
                    // Copied byte by byte because the sample's offset in the buffer need not be
                    // aligned for a float.
                    std::memcpy(&value, &bytes[i], sizeof value);
                    clip.samples.push_back(value);
                }
                return clip;
            }
            // Data in another encoding, or with zero channels or rate, leaves the loop and ends in
            // the exception below; no later chunk is tried.
            break;
        }
        // RIFF pads chunks to an even length without counting the pad byte: a chunk of size 5
        // takes 6 bytes.
        pos = body + size + (size & 1U);
    }
    throw std::runtime_error(path.string() + ": only 16-bit PCM or 32-bit float WAV data is supported");
}

// Resamples in the clip's own channel layout first and maps channels afterwards. Zero channels on
// either side give an empty clip that still carries the requested rate and channel count.
AudioClip convert_clip(const AudioClip& clip, std::uint32_t rate, std::uint16_t channels) {
    AudioClip out;
    out.sample_rate = rate;
    out.channels = channels;
    if (clip.channels == 0 || channels == 0) return out;
    const std::vector<float> resampled = resample_clip(clip.samples, clip.channels, clip.sample_rate, rate);
    const std::size_t frames = resampled.size() / clip.channels;
    out.samples.resize(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            // Output channels cycle through the source's: stereo to three channels takes 0, 1, 0.
            // Going from stereo to mono keeps channel 0 and does not mix in the other.
            out.samples[f * channels + c] = resampled[f * clip.channels + c % clip.channels];
        }
    }
    return out;
}

AudioClip silence_clip(double seconds, std::uint32_t rate, std::uint16_t channels) {
    AudioClip clip;
    clip.sample_rate = rate;
    clip.channels = channels;
    // The cast cuts to whole frames before the channels are multiplied in, so the clip never ends
    // inside a frame: 0.5 s at 11,025 Hz is 5,512 frames, or 11,024 stereo samples. The duration
    // must not be negative.
    clip.samples.assign(static_cast<std::size_t>(seconds * rate) * channels, 0.0F);
    return clip;
}

AudioClip join_clips(const std::vector<AudioClip>& clips) {
    AudioClip out;
    // No clips give a default clip: no samples, 16 kHz, mono.
    if (clips.empty()) return out;
    out.sample_rate = clips.front().sample_rate;
    out.channels = clips.front().channels;
    for (const AudioClip& clip : clips) {
        if (clip.sample_rate != out.sample_rate || clip.channels != out.channels) {
            throw std::invalid_argument("join_clips: clips differ in rate or channels");
        }
        out.samples.insert(out.samples.end(), clip.samples.begin(), clip.samples.end());
    }
    return out;
}

class FileStream;

// Everything here is guarded by the mutex. The input, its set-ups and its streams each own a
// share, so a stream may outlive the input that led to it. The pointers in `running` own nothing:
// a stream enters itself in start() and takes itself out in its destructor.
struct FileAudioInput::Shared {
    std::mutex mutex;
    std::condition_variable played_changed;
    bool played = false;
    int started = 0;
    int set_ups = 0;
    int set_ups_held = 0;
    int opened_device = -1;
    std::vector<FileStream*> running;
};

namespace {

// One set-up of the file "library", held by the set-up and by every stream built from it.
class SetUpHold {
  public:
    explicit SetUpHold(std::shared_ptr<FileAudioInput::Shared> shared) : shared_(std::move(shared)) {
        const std::lock_guard guard(shared_->mutex);
        ++shared_->set_ups;
        ++shared_->set_ups_held;
    }
    // A copy would lower the held count a second time for a single increment, so holders share one
    // object through a shared_ptr instead.
    SetUpHold(const SetUpHold&) = delete;
    SetUpHold& operator=(const SetUpHold&) = delete;
    ~SetUpHold() {
        const std::lock_guard guard(shared_->mutex);
        --shared_->set_ups_held;
    }

  private:
    std::shared_ptr<FileAudioInput::Shared> shared_;
};

}  // namespace

class FileStream final : public InputStream {
  public:
    FileStream(std::shared_ptr<const SetUpHold> hold, std::shared_ptr<FileAudioInput::Shared> shared,
               std::shared_ptr<const FileAudioOptions> options, SampleFormat format,
               StreamCallbacks callbacks)
        : hold_(std::move(hold)),
          shared_(std::move(shared)),
          options_(std::move(options)),
          format_(format),
          callbacks_(std::move(callbacks)) {}

    // Leaves the running list first, so that fail_running_streams can no longer reach the object.
    // The mutex is released before the join because the playing thread takes it in mark_played,
    // and holding it here would deadlock. Must not run on the playing thread, which cannot join
    // itself.
    ~FileStream() override {
        {
            const std::lock_guard guard(shared_->mutex);
            std::erase(shared_->running, this);
        }
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }

    void start() override {
        // Checked before anything is counted, so a scripted failure leaves the stream out of
        // `started` and `running`.
        if (options_->fail_start) throw AudioInputError(*options_->fail_start);
        {
            const std::lock_guard guard(shared_->mutex);
            ++shared_->started;
            shared_->running.push_back(this);
        }
        thread_ = std::jthread([this](std::stop_token stop) { play(stop); });
    }

    // Called with the shared mutex held.
    void report_error(const std::string& error) {
        // The handler runs on the thread that called fail_running_streams. It must not destroy
        // this stream or query the input, since both would take the mutex that is already held.
        if (callbacks_.on_error) callbacks_.on_error(error);
    }

  private:
    // Delivers the clip block by block, then silence if asked for, until a stop is requested. The
    // position is counted in frames, and each block is handed over before the thread sleeps until
    // the block's end is due.
    void play(const std::stop_token& stop) {
        const AudioClip& clip = options_->clip;
        const std::size_t channels = std::max<std::size_t>(clip.channels, 1);
        const std::size_t total = clip.samples.size() / channels;
        // Frames per block: 10 ms at 16,000 Hz are 160. At least one, or the position would not
        // advance and the loop would spin.
        const std::size_t block = std::max<std::size_t>(
            1, static_cast<std::size_t>(clip.sample_rate * options_->block.count() / 1000));
        const double pace = options_->pace > 0.0 ? options_->pace : 1.0;
        std::vector<float> floats(block * channels);
        std::vector<std::int16_t> ints(block * channels);
        const auto begin = std::chrono::steady_clock::now();
        std::size_t frame = 0;
        bool played = false;
        while (!stop.stop_requested()) {
            const bool in_clip = frame < total;
            if (!in_clip && !options_->silence_after) break;
            // The last block of the clip is shorter and is not filled up with silence: 250 frames
            // in blocks of 160 go out as 160 and 90.
            const std::size_t n = in_clip ? std::min(block, total - frame) : block;
            for (std::size_t i = 0; i < n * channels; ++i) {
                floats[i] = in_clip ? clip.samples[frame * channels + i] : 0.0F;
            }
            if (format_ != SampleFormat::F32) {
                for (std::size_t i = 0; i < n * channels; ++i) {
                    // Clamped before scaling so that a sample beyond full scale cannot overflow
                    // the 16-bit range; 1.0 becomes 32767 and -1.0 becomes -32767.
                    ints[i] =
                        static_cast<std::int16_t>(std::lround(std::clamp(floats[i], -1.0F, 1.0F) * 32767.0F));
                }
            }
            // The callback answers how many frames it kept. When waiting is on, the rest is
            // offered again after 2 ms: of 160 frames with 100 kept, the next call gets the last
            // 60. The stop request is tested here too, so a full receiver cannot hold up closing
            // the stream.
            for (std::size_t sent = 0; sent < n && !stop.stop_requested();) {
                const std::size_t left = (n - sent) * channels;
                std::size_t kept = 0;
                if (format_ == SampleFormat::F32) {
                    if (callbacks_.on_f32)
                        kept = callbacks_.on_f32(std::span<const float>(&floats[sent * channels], left));
                } else if (callbacks_.on_i16) {
                    kept = callbacks_.on_i16(std::span<const std::int16_t>(&ints[sent * channels], left));
                }
                // Without waiting, a block is offered once and what was not kept is lost.
                if (!options_->wait_when_full) break;
                sent += kept;
                if (sent < n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            frame += n;
            if (!played && frame >= total) {
                played = true;
                mark_played();
            }
            // Due times count from the fixed start, not from the last wake-up, so late wake-ups do
            // not add up. Frame 1,600 at 16,000 Hz and pace 4 is due 25 ms after the start.
            const auto due =
                begin +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(frame) / clip.sample_rate / pace));
            std::this_thread::sleep_until(due);
        }
        // Covers a stream stopped before the clip's end and an empty clip without silence, so that
        // wait_until_played wakes up in these cases as well.
        if (!played) mark_played();
    }

    void mark_played() {
        const std::lock_guard guard(shared_->mutex);
        // The flag is not reset afterwards: once one stream has set it, later waits return at
        // once.
        shared_->played = true;
        shared_->played_changed.notify_all();
    }

    std::shared_ptr<const SetUpHold> hold_;
    std::shared_ptr<FileAudioInput::Shared> shared_;
    std::shared_ptr<const FileAudioOptions> options_;
    SampleFormat format_;
    StreamCallbacks callbacks_;
    std::jthread thread_;
};

class FileSetup final : public InputSetup {
  public:
    FileSetup(std::shared_ptr<FileAudioInput::Shared> shared, std::shared_ptr<const FileAudioOptions> options)
        : hold_(std::make_shared<const SetUpHold>(shared)),
          shared_(std::move(shared)),
          options_(std::move(options)) {}

    InputDevices devices() override {
        InputDevices devices;
        int index = 0;
        for (const auto& name : options_->other_devices) devices.devices.push_back({name, index++});
        devices.devices.push_back({options_->device_name, index});
        if (options_->has_default_device) devices.default_device = devices.devices.back();
        return devices;
    }

    InputConfig default_input_config(const InputDevice&) override {
        if (options_->fail_config) throw AudioInputError(*options_->fail_config);
        // Reports the clip's own rate and channels whichever device is asked about, so that the
        // clip plays without conversion.
        return {options_->format, options_->clip.channels, options_->clip.sample_rate};
    }

    std::unique_ptr<InputStream> build_input_stream(const InputDevice& device, const InputConfig&,
                                                    SampleFormat format, StreamCallbacks callbacks) override {
        if (options_->fail_build) throw AudioInputError(*options_->fail_build);
        {
            // Recorded after the scripted failure, so a failed build leaves the last opened device
            // unchanged. The requested configuration is not used: the stream plays at the clip's
            // rate and channels, and just the sample format is taken from the caller.
            const std::lock_guard guard(shared_->mutex);
            shared_->opened_device = device.index;
        }
        return std::make_unique<FileStream>(hold_, shared_, options_, format, std::move(callbacks));
    }

  private:
    // Declared before shared_ because members are initialised in this order: the hold copies the
    // constructor's pointer before shared_ moves it away.
    std::shared_ptr<const SetUpHold> hold_;
    std::shared_ptr<FileAudioInput::Shared> shared_;
    std::shared_ptr<const FileAudioOptions> options_;
};

FileAudioInput::FileAudioInput(FileAudioOptions options)
    : options_(std::make_shared<const FileAudioOptions>(std::move(options))),
      shared_(std::make_shared<Shared>()) {}

FileAudioInput::~FileAudioInput() = default;

std::unique_ptr<InputSetup> FileAudioInput::set_up() {
    // Thrown before a FileSetup exists, so a failed set-up is not counted.
    if (options_->fail_set_up) throw AudioInputError(*options_->fail_set_up);
    return std::make_unique<FileSetup>(shared_, options_);
}

bool FileAudioInput::wait_until_played(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    // The predicate is tested before waiting too, so a clip that finished earlier is not missed,
    // and a spurious wake-up does not end the wait.
    return shared_->played_changed.wait_for(lock, timeout, [this] { return shared_->played; });
}

int FileAudioInput::opened_device() const {
    const std::lock_guard guard(shared_->mutex);
    return shared_->opened_device;
}

int FileAudioInput::set_ups() const {
    const std::lock_guard guard(shared_->mutex);
    return shared_->set_ups;
}

int FileAudioInput::set_ups_held() const {
    const std::lock_guard guard(shared_->mutex);
    return shared_->set_ups_held;
}

int FileAudioInput::streams_started() const {
    const std::lock_guard guard(shared_->mutex);
    return shared_->started;
}

void FileAudioInput::fail_running_streams(const std::string& error) {
    // Held for the whole loop to keep the pointers valid: a stream being destroyed needs this
    // mutex to leave the list.
    const std::lock_guard guard(shared_->mutex);
    for (FileStream* stream : shared_->running) stream->report_error(error);
}

}  // namespace versari::transcription
