#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/config.h"
#include "transcription/result.h"
#include "transcription/vad.h"

struct whisper_vad_context;

namespace versari::transcription {

inline constexpr std::size_t kSileroWindow = 512;  // 32 ms at 16 kHz

// Speech probabilities for consecutive 512-sample windows; the seam under SileroVad.
class SpeechProbabilitySource {
  public:
    virtual ~SpeechProbabilitySource() = default;
    // The probability of one window, carrying the model's state on from the previous window.
    virtual Result<float> detect(std::span<const float> window) = 0;
    // Forgets everything heard so far.
    virtual void reset() = 0;
};

// whisper.cpp's Silero model.
class SileroModel final : public SpeechProbabilitySource {
  public:
    // Checks that the file is a Silero model before whisper.cpp reads it: whisper.cpp stops the process
    // on some files of the wrong kind.
    static Result<std::unique_ptr<SileroModel>> load(const std::filesystem::path& path, int threads);

    Result<float> detect(std::span<const float> window) override;
    void reset() override;

    // Probabilities of every window of `samples` from a fresh state, in one call.
    Result<std::vector<float>> probabilities(std::span<const float> samples);

  private:
    struct Free {
        void operator()(whisper_vad_context* context) const;
    };
    explicit SileroModel(std::unique_ptr<whisper_vad_context, Free> context);

    std::unique_ptr<whisper_vad_context, Free> context_;
};

enum class SileroState { Idle = 0, SpeakingMaybe = 1, Speaking = 2, TrailingSilence = 3 };

std::string_view silero_state_name(SileroState state);

// Hysteresis over the Silero model's probability per 32 ms window: speech is entered at the enter
// threshold, held at the lower exit threshold, confirmed after min_speech and ended after min_silence.
class SileroVad final : public Vad {
  public:
    // Loads the model with one thread and installs whisper.cpp's log forwarding once per process.
    static Result<std::unique_ptr<SileroVad>> create(const std::filesystem::path& model_path,
                                                     const SileroParams& params);

    SileroVad(std::unique_ptr<SpeechProbabilitySource> source, const SileroParams& params);

    VadDecision process(std::span<const float> frame) override;
    void reset() override;
    std::string_view name() const override { return "silero"; }
    std::optional<float> last_probability() const override { return last_prob_; }
    std::string_view state_name() const override { return silero_state_name(state_); }
    void enable_trace() override;
    std::vector<VadTraceEntry> take_trace() override;

    std::uint64_t min_speech_frames() const { return min_speech_frames_; }
    std::uint64_t min_silence_frames() const { return min_silence_frames_; }
    std::uint32_t max_speech_ms() const { return max_speech_ms_; }

  private:
    VadDecision step(float p);

    std::unique_ptr<SpeechProbabilitySource> source_;
    std::vector<float> pending_;
    std::vector<float> window_;
    std::optional<std::vector<VadTraceEntry>> trace_;
    std::optional<float> last_prob_;
    std::uint64_t frames_in_state_ = 0;
    std::uint64_t min_speech_frames_;
    std::uint64_t min_silence_frames_;
    float enter_threshold_;
    float exit_threshold_;
    std::uint32_t max_speech_ms_;
    SileroState state_ = SileroState::Idle;
    std::size_t consumed_ = 0;
    VadDecision last_decision_ = VadDecision::Silence;
};

// whisper.cpp's log lines, other than debug and info, go to the log at Warn as "[whisper] {}".
void install_whisper_log_forwarding();
void forward_whisper_log(int ggml_level, const char* text);

}  // namespace versari::transcription
