/*
 * Turns one complete clip of samples into text and timed segments, and that result into JSON. The
 * clip's level is measured after the model has loaded and before recognition, so a bad model path
 * fails even for a silent clip. The engine lives only for the call, nothing is kept between clips,
 * and failures come back as error results.
 */
#include "transcription/clip_transcriber.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "transcription/engine.h"
#include "transcription/text.h"

namespace versari::transcription {
namespace {

constexpr const char* kTag = "[clip]";

// Counts UTF-8 code points for the log by skipping continuation bytes, which have the form
// 10xxxxxx: "é" is two bytes but counts as 1.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

nlohmann::ordered_json to_json(const LocalTranscriptionResult& result) {
    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const TranscriptSegment& s : result.segments) {
        segments.push_back({{"text", s.text}, {"start_ms", s.start_ms}, {"end_ms", s.end_ms}});
    }
    return {{"text", result.text}, {"segments", std::move(segments)}};
}

float clip_rms(std::span<const float> samples) {
    if (samples.empty()) return 0.0F;
    // Summed in double because a float total would soon swallow the small squares of a long clip.
    double sum = 0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

Result<LocalTranscriptionResult> transcribe_samples(const std::filesystem::path& model_path,
                                                    std::span<const float> samples, std::string_view language,
                                                    std::optional<std::string_view> prompt,
                                                    const std::function<bool()>& abort) {
    auto engine = WhisperEngine::load(model_path);
    if (!engine) return fail("Load model: " + engine.error());

    const auto log = spdlog::default_logger();
    const float rms = clip_rms(samples);
    const std::string used = engine->language_for(language);
    log->info("{} transcribe_audio_local: {} samples ({:.2f}s at 16 kHz), lang={} (asked {}), RMS={:.4f}",
              kTag, samples.size(), static_cast<double>(samples.size()) / 16000.0, used, language, rms);
    // An empty clip has level 0 and ends here, so the engine is not run on an empty span. A level
    // of exactly the threshold goes on.
    if (rms < kClipSilenceRms) {
        log->info(
            "{} transcribe_audio_local: RMS={:.4f} below VAD threshold (0.01) — skipping whisper inference "
            "to "
            "prevent hallucination; returning empty result",
            kTag, rms);
        return LocalTranscriptionResult{};
    }

    std::optional<std::string_view> trimmed;
    if (prompt) {
        const std::string_view t = trim_white_space(*prompt);
        if (!t.empty()) trimmed = t;
    }
    auto segments = engine->transcribe_clip(samples, used, trimmed, abort);
    if (!segments) return fail(segments.error());
    log->info("{} transcribe_audio_local: got {} segment(s)", kTag, segments->size());
    LocalTranscriptionResult result;
    for (std::size_t i = 0; i < segments->size(); ++i) {
        ClipSegment& s = (*segments)[i];
        log->debug("{}   segment {}: [{}ms–{}ms] {} chars", kTag, i, s.start_ms, s.end_ms,
                   characters(s.text));
        // Segments are joined with no separator. This append and the log line above must read the
        // text before the next line moves it out.
        result.text += s.text;
        result.segments.push_back({std::move(s.text), s.start_ms, s.end_ms});
    }
    log->info("{} transcribe_audio_local: {} chars transcribed", kTag, characters(result.text));
    return result;
}

}  // namespace versari::transcription
