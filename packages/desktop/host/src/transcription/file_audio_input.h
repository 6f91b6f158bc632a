#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transcription/audio_input.h"

namespace versari::transcription {

// Interleaved samples in [-1, 1] at a rate, as a microphone would deliver them.
struct AudioClip {
    std::vector<float> samples;
    std::uint32_t sample_rate = 16'000;
    std::uint16_t channels = 1;

    double seconds() const;
};

// 16-bit PCM or 32-bit float WAV. Throws std::runtime_error naming what is wrong.
AudioClip read_wav(const std::filesystem::path& path);
// The same audio at another rate and channel count (extra channels copy the existing ones).
AudioClip convert_clip(const AudioClip& clip, std::uint32_t rate, std::uint16_t channels);
AudioClip silence_clip(double seconds, std::uint32_t rate, std::uint16_t channels);
// Clips one after another; all must share rate and channels with the first.
AudioClip join_clips(const std::vector<AudioClip>& clips);

struct FileAudioOptions {
    AudioClip clip;
    // The format the device reports: F32 plays floats, anything else 16-bit integers.
    SampleFormat format = SampleFormat::F32;
    // 1 is real time, 4 four times as fast.
    double pace = 1.0;
    std::string device_name = "File input";
    // Further devices listed before the file input (opening one plays the clip, too).
    std::vector<std::optional<std::string>> other_devices;
    bool has_default_device = true;
    // After the clip the device keeps delivering silence until closed, like an idle microphone.
    bool silence_after = true;
    // Instead of losing what a full ring cannot take, wait for room, as a file reader would: results then
    // do not depend on how busy the machine is. Off, the device loses samples like a microphone.
    bool wait_when_full = false;
    std::chrono::milliseconds block{10};
    // Scripted failures of the library's steps.
    std::optional<std::string> fail_set_up;
    std::optional<std::string> fail_config;
    std::optional<std::string> fail_build;
    std::optional<std::string> fail_start;
};

// Plays a clip into the capture callback on its own thread, at real or faster pace: the stand-in for a
// microphone where there is no sound card.
class FileAudioInput final : public AudioInput {
  public:
    explicit FileAudioInput(FileAudioOptions options);
    ~FileAudioInput() override;

    // Lists `other_devices` (indexes from 0) and then the file input, the default unless
    // `has_default_device` is false.
    std::unique_ptr<InputSetup> set_up() override;

    // Waits until some stream has delivered the whole clip; false on time-out.
    bool wait_until_played(std::chrono::milliseconds timeout);
    // The index of the device the last stream was built for (whichever it is, the clip plays), -1 before.
    int opened_device() const;
    // Set-ups made so far, and those still held (by a set-up or a stream built from it).
    int set_ups() const;
    int set_ups_held() const;
    // Streams started so far.
    int streams_started() const;
    // Makes the running streams report an error, as a device that went away would.
    void fail_running_streams(const std::string& error);

    struct Shared;

  private:
    std::shared_ptr<const FileAudioOptions> options_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace versari::transcription
