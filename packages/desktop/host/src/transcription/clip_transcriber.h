#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "transcription/result.h"

namespace versari::transcription {

struct TranscriptSegment {
    std::string text;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;

    bool operator==(const TranscriptSegment&) const = default;
};

struct LocalTranscriptionResult {
    std::string text;
    std::vector<TranscriptSegment> segments;

    bool operator==(const LocalTranscriptionResult&) const = default;
};

nlohmann::ordered_json to_json(const LocalTranscriptionResult& result);

// Clips quieter than this are not recognised: the model would make words up.
inline constexpr float kClipSilenceRms = 0.01F;

// Root mean square of the samples; 0 for none.
float clip_rms(std::span<const float> samples);

// The model loaded afresh ("Load model: {}"), the level logged and a near-silent clip answered empty, else
// one whisper.cpp run over the clip (16 kHz mono). `language` "auto" lets whisper.cpp detect it; a prompt
// blank after trimming is not passed. `abort` ends the run early as a failure. Blocks: run on the blocking
// pool.
Result<LocalTranscriptionResult> transcribe_samples(const std::filesystem::path& model_path,
                                                    std::span<const float> samples, std::string_view language,
                                                    std::optional<std::string_view> prompt,
                                                    const std::function<bool()>& abort = {});

}  // namespace versari::transcription
