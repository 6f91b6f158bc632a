#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/poison_mutex.h"
#include "transcription/result.h"

struct whisper_context;

namespace versari::transcription {

// One recognised segment; times within the transcribed audio.
struct EngineSegment {
    std::string text;
    std::int64_t start_ms;
    std::int64_t end_ms;
    double confidence;

    bool operator==(const EngineSegment&) const = default;
};

// What an inference run needs of a speech recogniser.
class SpeechEngine {
  public:
    virtual ~SpeechEngine() = default;
    // Samples are mono 32-bit float at 16 kHz.
    virtual Result<std::vector<EngineSegment>> transcribe_chunk(std::span<const float> samples,
                                                                std::string_view language,
                                                                std::uint32_t threads) = 0;
    // The same run, given up (a failure) once `abort` answers true; it is asked between the steps of the
    // run. Engines that cannot stop early run to the end.
    virtual Result<std::vector<EngineSegment>> transcribe_chunk_until(std::span<const float> samples,
                                                                      std::string_view language,
                                                                      std::uint32_t threads,
                                                                      const std::function<bool()>& abort) {
        (void)abort;
        return transcribe_chunk(samples, language, threads);
    }
    // The language a run is given for the one asked for.
    virtual std::string language_for(std::string_view requested) const { return std::string(requested); }
};

// "auto" (or nothing) means English on an English-only model: its detection only costs time there and can
// name a language the model cannot write. Anything else stays as asked.
std::string language_for_model(std::string_view requested, bool multilingual);

// The engine of a live session, shared with its pipeline loop; one run at a time.
using SharedSpeechEngine = std::shared_ptr<PoisonMutex<std::unique_ptr<SpeechEngine>>>;

inline SharedSpeechEngine share_engine(std::unique_ptr<SpeechEngine> engine) {
    return std::make_shared<PoisonMutex<std::unique_ptr<SpeechEngine>>>(std::move(engine));
}

// A segment of a whole clip as whisper.cpp gave it: text untouched, times in ms.
struct ClipSegment {
    std::string text;
    std::int64_t start_ms;
    std::int64_t end_ms;

    bool operator==(const ClipSegment&) const = default;
};

// A loaded ggml Whisper model (weights only: every run makes its own decoding state) and the prompt.
class WhisperEngine final : public SpeechEngine {
  public:
    static Result<WhisperEngine> load(const std::filesystem::path& model_path);

    // The same model with the prompt replaced by the cleaned text, or by none.
    WhisperEngine with_initial_prompt(std::optional<std::string_view> prompt) const;

    const std::optional<std::string>& initial_prompt() const { return initial_prompt_; }

    // False for the English-only models.
    bool multilingual() const;
    std::string language_for(std::string_view requested) const override;

    Result<std::vector<EngineSegment>> transcribe_chunk(std::span<const float> samples,
                                                        std::string_view language,
                                                        std::uint32_t threads) override;
    Result<std::vector<EngineSegment>> transcribe_chunk_until(std::span<const float> samples,
                                                              std::string_view language,
                                                              std::uint32_t threads,
                                                              const std::function<bool()>& abort) override;

    // One run over a whole clip, segments as whisper.cpp cuts them, with whisper.cpp's default thread count;
    // `language` "auto" lets it detect the language; `prompt` (already trimmed, not empty) is passed as it
    // is. Failures: "Create state: {}", "Inference: {}" (also for a stop through `abort`), "Missing segment
    // {}", "Seg text: {}".
    Result<std::vector<ClipSegment>> transcribe_clip(std::span<const float> samples,
                                                     std::string_view language,
                                                     std::optional<std::string_view> prompt,
                                                     const std::function<bool()>& abort) const;

  private:
    explicit WhisperEngine(std::shared_ptr<whisper_context> context);

    std::shared_ptr<whisper_context> context_;
    std::optional<std::string> initial_prompt_;
};

// NUL characters removed; none when nothing but white space remains. Otherwise untrimmed.
std::optional<std::string> clean_initial_prompt(std::optional<std::string_view> prompt);

// whisper.cpp's segment as ours: text checked and trimmed, times from 10 ms units to ms (never negative),
// confidence 0.9.
Result<EngineSegment> engine_segment(int index, const char* text, std::int64_t t0, std::int64_t t1);

}  // namespace versari::transcription
