#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "transcription/result.h"

namespace versari::transcription {

// The Silero detector's tuning and the pre- and post-roll, as the page sends them. Absent = default.
struct SileroTuningDto {
    std::optional<float> enter_threshold;
    std::optional<float> exit_threshold;
    std::optional<std::uint32_t> min_speech_ms;
    std::optional<std::uint32_t> min_silence_ms;
    std::optional<std::uint32_t> pre_roll_ms;
    std::optional<std::uint32_t> post_roll_ms;
    std::optional<std::uint32_t> max_speech_ms;
    std::optional<std::uint32_t> partial_ms;  // read by the page only
};

// The live-transcription configuration of `whisper_initialize`. Absent fields take their defaults where
// they are read (derive_live_settings); the record itself is kept as received.
struct WhisperConfigDto {
    std::optional<std::string> model_size;
    std::optional<std::string> language;
    std::optional<bool> vad_enabled;  // has no effect
    std::optional<std::uint32_t> chunk_ms;
    std::optional<std::uint32_t> rolling_buffer_ms;
    std::optional<std::uint32_t> partial_emit_interval_ms;
    std::optional<std::uint32_t> silence_threshold_ms;
    std::optional<std::uint32_t> threads;
    std::optional<std::uint32_t> max_tokens;  // has no effect
    std::optional<std::string> model_path;
    std::optional<std::string> device_id;
    std::optional<std::string> vad_engine;
    std::optional<SileroTuningDto> silero;
    std::optional<std::string> silero_model_path;
    std::optional<bool> debug_overlay;
    std::optional<std::string> initial_prompt;
};

// Reads the record from a JSON object (or the array of its 16 values in field order). Refusals name
// "struct WhisperConfigDto" or "struct SileroTuningDto". A repeated key is refused when the document was
// parsed with parse_json_keeping_duplicates.
Result<WhisperConfigDto> read_whisper_config(const nlohmann::ordered_json& value);
Result<WhisperConfigDto> read_whisper_config(std::string_view json_text);

struct SileroParams {
    float enter_threshold;
    float exit_threshold;
    std::uint32_t min_speech_ms;
    std::uint32_t min_silence_ms;
    std::uint32_t max_speech_ms;  // kept, never used
};

enum class VadEngineChoice { Energy, Silero };

// Every value the live pipeline derives from the record, defaults applied. Counts are 64-bit so that no
// product of a 32-bit setting overflows.
// whisper.cpp's thread count when the configuration names none.
inline constexpr std::uint32_t kDefaultInferenceThreads = 4;

struct LiveSettings {
    std::string model_size;
    std::string language;
    VadEngineChoice vad_engine;
    std::uint32_t chunk_ms;
    std::uint64_t rolling_buffer_samples;
    std::uint32_t partial_emit_interval_ms;
    std::uint32_t silence_threshold_ms;
    std::uint64_t energy_silence_frames;
    std::uint32_t threads;
    // Pre- and post-roll follow the configured engine name alone, also when the loop falls back to the
    // energy detector.
    std::uint64_t pre_roll_samples;
    std::uint64_t post_roll_frames;
    std::optional<SileroParams> silero;  // only for the Silero engine
    bool debug_overlay;
    std::optional<std::string> initial_prompt;
    std::optional<std::string> device_id;
};

LiveSettings derive_live_settings(const WhisperConfigDto& config);

// The Silero tuning with its defaults, whatever the engine.
SileroParams silero_params(const WhisperConfigDto& config);

// Device samples per chunk: chunkMs / 1000 × rate in 64-bit floating point, truncated.
std::uint64_t chunk_samples(const WhisperConfigDto& config, std::uint32_t device_rate);

// Refuses settings the live pipeline cannot run with ("Invalid transcription setting: ..."). Call it with
// the record as it will be used, that is after any override of vadEngine.
std::optional<std::string> validate_live_config(const WhisperConfigDto& config);

}  // namespace versari::transcription
