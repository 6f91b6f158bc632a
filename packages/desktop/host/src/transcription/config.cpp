/*
 * Reads the transcription settings from JSON, fills in defaults and checks limits. A Record maps
 * an object or an array onto numbered fields, from which the DTOs are built with absent and null
 * fields left empty. Reading checks only types and duplicates, and deriving the live settings
 * checks nothing, so out-of-range values pass through both; validate_live_config is the separate
 * step that refuses them. Nothing here keeps state between calls.
 */
#include "transcription/config.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

#include <whisper.h>
#include <nlohmann/json.hpp>

#include "transcription/json_reader.h"

namespace versari::transcription {
namespace {

using Json = nlohmann::ordered_json;

// Every default of live transcription lives here.
constexpr std::string_view kDefaultModelSize = "small";
constexpr std::string_view kDefaultLanguage = "en";
constexpr std::uint32_t kDefaultChunkMs = 30;
// The same default as kDefaultChunkMs, in seconds: chunk_samples uses this one and
// derive_live_settings the other, so the two must change together.
constexpr double kDefaultChunkSeconds = 0.03;
constexpr std::uint32_t kDefaultRollingBufferMs = 30000;
constexpr std::uint32_t kDefaultPartialEmitIntervalMs = 1500;
constexpr std::uint32_t kDefaultSilenceThresholdMs = 2500;
constexpr std::uint32_t kDefaultThreads = kDefaultInferenceThreads;
constexpr float kDefaultEnterThreshold = 0.55F;
constexpr float kDefaultExitThreshold = 0.35F;
constexpr std::uint32_t kDefaultMinSpeechMs = 100;
constexpr std::uint32_t kDefaultMinSilenceMs = 700;
constexpr std::uint32_t kDefaultMaxSpeechMs = 15000;
// Already in samples: 6400 / 16 per ms = 400 ms.
constexpr std::uint64_t kDefaultPreRollSamples = 6400;
// Already in frames: 7 frames of 30 ms = 210 ms.
constexpr std::uint64_t kDefaultPostRollFrames = 7;
constexpr std::uint64_t kSamplesPerMs = 16;  // 16 kHz
// The frame length in which silence and post-roll are counted; it stays 30 ms whatever chunkMs is
// set to.
constexpr std::uint64_t kFrameMs = 30;

// Limits of validate_live_config.
constexpr std::uint32_t kMaxChunkMs = 1000;
// More threads than cores only spin in ggml's barriers: 256 made one run take minutes.
constexpr std::uint32_t kMaxThreads = 64;
constexpr std::uint32_t kMaxRollingBufferMs = 600000;
constexpr std::uint32_t kMaxPreRollMs = 30000;
// Text fields, in bytes. whisper.cpp keeps only the last 224 tokens of a prompt and tokenises it in time
// that grows with the cube of a word's length; paths and device names stay within what the system allows.
constexpr std::size_t kMaxNameBytes = 64;  // modelSize, vadEngine
constexpr std::size_t kMaxLanguageBytes = 32;
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxDeviceIdBytes = 1024;
constexpr std::size_t kMaxPromptBytes = 1024;

constexpr std::string_view kConfigName = "struct WhisperConfigDto";
constexpr std::string_view kSileroName = "struct SileroTuningDto";

// The order matters twice: it is the layout of the array form, and read_config asks for fields by
// these positions. A key added in the middle shifts every index after it, and a longer list also
// needs a larger `seen_` in Record.
constexpr std::array<std::string_view, 16> kConfigKeys = {"modelSize",
                                                          "language",
                                                          "vadEnabled",
                                                          "chunkMs",
                                                          "rollingBufferMs",
                                                          "partialEmitIntervalMs",
                                                          "silenceThresholdMs",
                                                          "threads",
                                                          "maxTokens",
                                                          "modelPath",
                                                          "deviceId",
                                                          "vadEngine",
                                                          "silero",
                                                          "sileroModelPath",
                                                          "debugOverlay",
                                                          "initialPrompt"};

// Positions are used by read_silero in the same way, so the order here and the indexes there must
// stay in step.
constexpr std::array<std::string_view, 8> kSileroKeys = {"enterThreshold", "exitThreshold", "minSpeechMs",
                                                         "minSilenceMs",   "preRollMs",     "postRollMs",
                                                         "maxSpeechMs",    "partialMs"};

// Carries a refusal out of the nested reading code; read_whisper_config catches it and turns it
// into an error result, so it does not reach callers.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names the value found for an error text. Numbers and booleans are shown as they are, while
// strings, arrays and objects are named only by kind, which keeps the message short and their
// contents out of it.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "the number " + value.dump();
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

// The nearest 32-bit float, as IEEE rounding gives it, without the undefined cast of an out-of-range
// double.
float nearest_float(double value) {
    // NaN and the infinities convert as they are, and a finite value within the float range is
    // rounded by the cast itself. Only finite values beyond FLT_MAX need the steps below.
    if (!std::isfinite(value) || std::fabs(value) <= FLT_MAX) {
        return static_cast<float>(value);
    }
    // Half an ulp above FLT_MAX still rounds down to it; from there on the value is infinite.
    const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    // The comparison is strict because a value exactly halfway rounds to the even neighbour, which
    // is infinity here. So 3.4028235e38, just above FLT_MAX, becomes FLT_MAX, while 3.5e38 becomes
    // infinity.
    const float magnitude = std::fabs(value) < limit ? FLT_MAX : std::numeric_limits<float>::infinity();
    return std::signbit(value) ? -magnitude : magnitude;
}

// The values of one record, by field index, from its object or array form.
class Record {
  public:
    // Stores pointers into `value` and views of `name` and `keys`, so all three must outlive the
    // record. At most 16 keys fit, the size of `seen_`.
    Record(const Json& value, std::string_view name, std::span<const std::string_view> keys)
        : name_(name), keys_(keys), fields_(keys.size(), nullptr) {
        if (value.is_object()) {
            // Walks the stored pairs rather than looking each key up, since a lookup would find
            // one entry and hide a second of the same name. A key that matches no known name is
            // passed over without an error.
            for (const auto& [key, field] : value.get_ref<const Json::object_t&>()) {
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    if (key != keys[i]) {
                        continue;
                    }
                    // Tracked apart from `fields_`, where null and absent look the same:
                    // {"threads": null, "threads": 4} is still a duplicate.
                    if (seen_[i]) {
                        throw ReadError("duplicate field \"" + key + "\" in " + std::string(name));
                    }
                    seen_[i] = true;
                    fields_[i] = field.is_null() ? nullptr : &field;
                }
            }
        } else if (value.is_array()) {
            // The array form has no optional tail: all 16 config or 8 Silero elements must be
            // there, with null for an unset one. The check also keeps the indexing below within
            // bounds.
            if (value.size() != keys.size()) {
                throw ReadError("invalid length " + std::to_string(value.size()) + ", expected " +
                                std::string(name) + " with " + std::to_string(keys.size()) + " elements");
            }
            for (std::size_t i = 0; i < keys.size(); ++i) {
                fields_[i] = value[i].is_null() ? nullptr : &value[i];
            }
        } else {
            throw ReadError("invalid type: " + describe(value) + ", expected " + std::string(name));
        }
    }

    // Like the other typed getters, answers nullopt for an absent or null field and throws for one
    // of the wrong type, so a default never hides a mistyped value.
    std::optional<std::string> text(std::size_t i) const {
        const Json* field = fields_[i];
        if (field == nullptr) {
            return std::nullopt;
        }
        if (!field->is_string()) {
            throw mismatch(i, *field, "a string");
        }
        return field->get<std::string>();
    }

    std::optional<bool> boolean(std::size_t i) const {
        const Json* field = fields_[i];
        if (field == nullptr) {
            return std::nullopt;
        }
        if (!field->is_boolean()) {
            throw mismatch(i, *field, "a boolean");
        }
        return field->get<bool>();
    }

    // Only a number written without fraction or exponent, 0 to 4,294,967,295.
    std::optional<std::uint32_t> u32(std::size_t i) const {
        const Json* field = fields_[i];
        if (field == nullptr) {
            return std::nullopt;
        }
        constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
        if (field->is_number_unsigned() && field->get<std::uint64_t>() <= kMax) {
            return static_cast<std::uint32_t>(field->get<std::uint64_t>());
        }
        // nlohmann's is_number_integer is also true for unsigned numbers, hence the second test,
        // which leaves only those parsed as signed. Apart from zero they are refused, as are 1.0,
        // 1e3 and 4294967296.
        if (field->is_number_integer() && !field->is_number_unsigned() && field->get<std::int64_t>() == 0) {
            return 0U;  // "-0"
        }
        throw mismatch(i, *field, "an unsigned 32-bit integer");
    }

    std::optional<float> f32(std::size_t i) const {
        const Json* field = fields_[i];
        if (field == nullptr) {
            return std::nullopt;
        }
        // Must come before the integer test, which is true for unsigned numbers as well: a value
        // above the signed 64-bit maximum would be read wrongly there. Both integer cases convert
        // straight to float, so they are rounded once and not first to double.
        if (field->is_number_unsigned()) {
            return static_cast<float>(field->get<std::uint64_t>());
        }
        if (field->is_number_integer()) {
            return static_cast<float>(field->get<std::int64_t>());
        }
        if (field->is_number_float()) {
            return nearest_float(field->get<double>());
        }
        throw mismatch(i, *field, "a number");
    }

    // The field without a type check, for a nested record that does its own; null when absent or
    // null in the JSON.
    const Json* raw(std::size_t i) const { return fields_[i]; }

  private:
    // Builds the error and leaves the throw to the getter, for example: invalid value for
    // "threads" in struct WhisperConfigDto: expected an unsigned 32-bit integer, found the number
    // -1.
    ReadError mismatch(std::size_t i, const Json& field, std::string_view expected) const {
        return ReadError("invalid value for \"" + std::string(keys_[i]) + "\" in " + std::string(name_) +
                         ": expected " + std::string(expected) + ", found " + describe(field));
    }

    std::string_view name_;
    std::span<const std::string_view> keys_;
    std::vector<const Json*> fields_;
    // Sized for the longest key list, kConfigKeys; the constructor indexes it by key position.
    std::array<bool, 16> seen_{};
};

SileroTuningDto read_silero(const Json& value) {
    const Record r(value, kSileroName, kSileroKeys);
    SileroTuningDto dto;
    dto.enter_threshold = r.f32(0);
    dto.exit_threshold = r.f32(1);
    dto.min_speech_ms = r.u32(2);
    dto.min_silence_ms = r.u32(3);
    dto.pre_roll_ms = r.u32(4);
    dto.post_roll_ms = r.u32(5);
    dto.max_speech_ms = r.u32(6);
    dto.partial_ms = r.u32(7);
    return dto;
}

// Fields are read in key order and the first one of a wrong type ends the reading, so an error
// names one field even when several are bad.
WhisperConfigDto read_config(const Json& value) {
    const Record r(value, kConfigName, kConfigKeys);
    WhisperConfigDto dto;
    dto.model_size = r.text(0);
    dto.language = r.text(1);
    dto.vad_enabled = r.boolean(2);
    dto.chunk_ms = r.u32(3);
    dto.rolling_buffer_ms = r.u32(4);
    dto.partial_emit_interval_ms = r.u32(5);
    dto.silence_threshold_ms = r.u32(6);
    dto.threads = r.u32(7);
    dto.max_tokens = r.u32(8);
    dto.model_path = r.text(9);
    dto.device_id = r.text(10);
    dto.vad_engine = r.text(11);
    // An absent or null block leaves `silero` empty. An empty object gives a block with every
    // field unset, which later yields the same defaults.
    if (const Json* silero = r.raw(12)) {
        dto.silero = read_silero(*silero);
    }
    dto.silero_model_path = r.text(13);
    dto.debug_overlay = r.boolean(14);
    dto.initial_prompt = r.text(15);
    return dto;
}

// An exact, case-sensitive match. An absent name or any other text answers false, and
// derive_live_settings then chooses the energy engine.
bool uses_silero(const WhisperConfigDto& config) { return config.vad_engine == "silero"; }

// Rounds up, so a part of a frame counts as a whole one: 2500 ms in 30 ms frames is 2529 / 30 =
// 84, and 0 stays 0. The 64-bit type keeps the addition from overflowing for any 32-bit setting.
// `frame_ms` must not be 0.
std::uint64_t whole_frames(std::uint64_t ms, std::uint64_t frame_ms) {
    return (ms + frame_ms - 1) / frame_ms;
}

std::string out_of_range(std::string_view key, std::uint64_t low, std::uint64_t high, std::uint32_t value) {
    return "Invalid transcription setting: " + std::string(key) + " must be between " + std::to_string(low) +
           " and " + std::to_string(high) + " (got " + std::to_string(value) + ")";
}

std::optional<std::string> too_long(std::string_view key, const std::optional<std::string>& value,
                                    std::size_t limit) {
    // An unset text passes, and so does one of exactly the limit. The size is in bytes, so
    // accented letters count more than once.
    if (!value || value->size() <= limit) return std::nullopt;
    return "Invalid transcription setting: " + std::string(key) + " must be at most " +
           std::to_string(limit) + " bytes (got " + std::to_string(value->size()) + ")";
}

// "auto" and the empty text leave the choice to the engine; anything else must be a code it knows.
bool known_language(const std::string& language) {
    if (language.empty() || language == "auto") return true;
    // Every code is lower-case letters; whisper.cpp would log anything else it is asked about.
    if (language.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) return false;
    // whisper_lang_id answers a negative number for a language it does not know.
    return whisper_lang_id(language.c_str()) >= 0;
}

}  // namespace

// Only ReadError becomes an error result; any other exception, such as a failed allocation, passes
// to the caller.
Result<WhisperConfigDto> read_whisper_config(const nlohmann::ordered_json& value) {
    try {
        return read_config(value);
    } catch (const ReadError& error) {
        return fail(error.what());
    }
}

Result<WhisperConfigDto> read_whisper_config(std::string_view json_text) {
    // Parsed with duplicates kept so that Record can refuse them; an ordinary parse would merge
    // them unnoticed. The DTO copies its texts, so it stays valid after the document goes.
    auto document = parse_json_keeping_duplicates(json_text);
    if (!document) {
        return fail(document.error());
    }
    return read_whisper_config(document.value());
}

// Each field falls back on its own: a block with only enterThreshold 0.6 keeps that and takes the
// other four defaults. The engine choice is not looked at here, and the pre-roll and post-roll are
// left to derive_live_settings, which converts their units.
SileroParams silero_params(const WhisperConfigDto& config) {
    const SileroTuningDto tuning = config.silero.value_or(SileroTuningDto{});
    return SileroParams{
        .enter_threshold = tuning.enter_threshold.value_or(kDefaultEnterThreshold),
        .exit_threshold = tuning.exit_threshold.value_or(kDefaultExitThreshold),
        .min_speech_ms = tuning.min_speech_ms.value_or(kDefaultMinSpeechMs),
        .min_silence_ms = tuning.min_silence_ms.value_or(kDefaultMinSilenceMs),
        .max_speech_ms = tuning.max_speech_ms.value_or(kDefaultMaxSpeechMs),
    };
}

LiveSettings derive_live_settings(const WhisperConfigDto& config) {
    const bool silero = uses_silero(config);
    const SileroTuningDto tuning = config.silero.value_or(SileroTuningDto{});
    // Taken once because it is used twice below, in milliseconds and as whole frames, and the two
    // must describe the same silence.
    const std::uint32_t silence_ms = config.silence_threshold_ms.value_or(kDefaultSilenceThresholdMs);

    LiveSettings settings{
        .model_size = config.model_size.value_or(std::string(kDefaultModelSize)),
        .language = config.language.value_or(std::string(kDefaultLanguage)),
        .vad_engine = silero ? VadEngineChoice::Silero : VadEngineChoice::Energy,
        .chunk_ms = config.chunk_ms.value_or(kDefaultChunkMs),
        .rolling_buffer_samples =
            std::uint64_t{config.rolling_buffer_ms.value_or(kDefaultRollingBufferMs)} * kSamplesPerMs,
        .partial_emit_interval_ms = config.partial_emit_interval_ms.value_or(kDefaultPartialEmitIntervalMs),
        .silence_threshold_ms = silence_ms,
        .energy_silence_frames = whole_frames(silence_ms, kFrameMs),
        .threads = config.threads.value_or(kDefaultThreads),
        .pre_roll_samples = 0,
        .post_roll_frames = 0,
        .silero = std::nullopt,
        .debug_overlay = config.debug_overlay.value_or(false),
        .initial_prompt = config.initial_prompt,
        .device_id = config.device_id,
    };
    // Without Silero the rolls stay 0 and `silero` stays empty, even if the config carries a
    // Silero block. With it, a given 0 is kept as 0, since only an unset field takes the default.
    // A preRollMs of 250 becomes 4000 samples, and a postRollMs of 100 becomes 4 frames.
    if (silero) {
        settings.pre_roll_samples =
            tuning.pre_roll_ms ? std::uint64_t{*tuning.pre_roll_ms} * kSamplesPerMs : kDefaultPreRollSamples;
        settings.post_roll_frames =
            tuning.post_roll_ms ? whole_frames(*tuning.post_roll_ms, kFrameMs) : kDefaultPostRollFrames;
        settings.silero = silero_params(config);
    }
    return settings;
}

// Counts at the device's own rate, not at 16 kHz: 30 ms is 1440 samples at 48000 Hz. A fraction is
// cut off, so 661.5 samples at 22050 Hz become 661.
std::uint64_t chunk_samples(const WhisperConfigDto& config, std::uint32_t device_rate) {
    const double seconds = config.chunk_ms ? *config.chunk_ms / 1000.0 : kDefaultChunkSeconds;
    const double samples = seconds * device_rate;
    if (!(samples > 0.0)) {
        return 0;
    }
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such a value is
    // capped first.
    if (samples >= 18446744073709551616.0) {  // 2^64
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(samples);
}

// Answers the text for the first setting refused, or nullopt when none is. Unset fields are
// skipped.
std::optional<std::string> validate_live_config(const WhisperConfigDto& config) {
    struct Limited {
        std::string_view key;
        // Refers to the config's own member, so the table copies no text and must not outlive the
        // call.
        const std::optional<std::string>& value;
        std::size_t limit;
    };
    const Limited limited[] = {
        {"modelSize", config.model_size, kMaxNameBytes},
        {"language", config.language, kMaxLanguageBytes},
        {"modelPath", config.model_path, kMaxPathBytes},
        {"deviceId", config.device_id, kMaxDeviceIdBytes},
        {"vadEngine", config.vad_engine, kMaxNameBytes},
        {"sileroModelPath", config.silero_model_path, kMaxPathBytes},
        {"initialPrompt", config.initial_prompt, kMaxPromptBytes},
    };
    // Lengths are checked first, so the language looked up and quoted in the message below is at
    // most 32 bytes.
    for (const Limited& field : limited) {
        if (auto refused = too_long(field.key, field.value, field.limit)) return refused;
    }
    if (config.language && !known_language(*config.language)) {
        return "Invalid transcription setting: language must be \"auto\" or a language code the speech "
               "engine "
               "knows (got '" +
               *config.language + "')";
    }
    // A chunk of 0 ms would make the pipeline take empty chunks forever.
    if (config.chunk_ms && (*config.chunk_ms < 1 || *config.chunk_ms > kMaxChunkMs)) {
        return out_of_range("chunkMs", 1, kMaxChunkMs, *config.chunk_ms);
    }
    if (config.threads && (*config.threads < 1 || *config.threads > kMaxThreads)) {
        return out_of_range("threads", 1, kMaxThreads, *config.threads);
    }
    // The buffer is allocated up front: 600 s is already 38 MB of samples.
    if (config.rolling_buffer_ms && *config.rolling_buffer_ms > kMaxRollingBufferMs) {
        return out_of_range("rollingBufferMs", 0, kMaxRollingBufferMs, *config.rolling_buffer_ms);
    }
    // The Silero block counts only for the Silero engine; otherwise it is ignored, limits included.
    if (uses_silero(config) && config.silero && config.silero->pre_roll_ms &&
        *config.silero->pre_roll_ms > kMaxPreRollMs) {
        return out_of_range("silero.preRollMs", 0, kMaxPreRollMs, *config.silero->pre_roll_ms);
    }
    return std::nullopt;
}

}  // namespace versari::transcription
