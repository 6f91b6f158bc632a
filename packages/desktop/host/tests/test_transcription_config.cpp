/*
 * Checks how the page's JSON configuration becomes the settings the live pipeline runs with.
 * read_whisper_config turns the text into a record or an error, derive_live_settings fills in
 * defaults and converts milliseconds to samples and frames, and validate_live_config refuses
 * values out of range. The steps are separate on purpose of the checks: a chunkMs of 0 is read
 * without complaint and refused only by validation. Two helpers wrap the parser, one for input
 * that must be accepted and one for input that must not, and the tests share no state.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "transcription/config.h"

namespace versari::transcription {
namespace {

// An unexpected refusal is recorded as a failure and a default record returned, so the test goes
// on without touching a value that is not there.
WhisperConfigDto read(const std::string& json) {
    auto config = read_whisper_config(json);
    EXPECT_TRUE(config.ok()) << json << ": " << (config.ok() ? "" : config.error());
    return config.ok() ? config.value() : WhisperConfigDto{};
}

// The reverse of read(): it returns the error text, or an empty string after recording a failure
// if the input was accepted.
std::string refusal(const std::string& json) {
    auto config = read_whisper_config(json);
    EXPECT_FALSE(config.ok()) << json << " was accepted";
    return config.ok() ? "" : config.error();
}

TEST(TranscriptionConfig, EmptyObjectIsACompleteConfiguration) {
    const LiveSettings s = derive_live_settings(read("{}"));
    EXPECT_EQ(s.model_size, "small");
    EXPECT_EQ(s.language, "en");
    EXPECT_EQ(s.vad_engine, VadEngineChoice::Energy);
    // 2500 ms in frames of 30 ms make 83.3, rounded up to 84.
    EXPECT_EQ(s.energy_silence_frames, 84U);
    EXPECT_EQ(s.silence_threshold_ms, 2500U);
    // Pre-roll and post-roll belong to the Silero engine; with the energy engine both are zero.
    EXPECT_EQ(s.pre_roll_samples, 0U);
    EXPECT_EQ(s.post_roll_frames, 0U);
    EXPECT_FALSE(s.silero.has_value());
    EXPECT_EQ(s.chunk_ms, 30U);
    // 30000 ms at 16 samples per millisecond, the 16 kHz rate.
    EXPECT_EQ(s.rolling_buffer_samples, 480000U);
    EXPECT_EQ(s.partial_emit_interval_ms, 1500U);
    EXPECT_EQ(s.threads, 4U);
    EXPECT_FALSE(s.debug_overlay);
    EXPECT_FALSE(s.initial_prompt.has_value());
    EXPECT_FALSE(s.device_id.has_value());
}

// An empty block, a missing one and an explicit null must all lead to the same defaults once the
// engine is "silero".
TEST(TranscriptionConfig, SileroDefaultsApplyToAnEmptyBlockAndToNoBlock) {
    for (const char* json : {R"({"vadEngine":"silero","silero":{}})", R"({"vadEngine":"silero"})",
                             R"({"vadEngine":"silero","silero":null})"}) {
        const LiveSettings s = derive_live_settings(read(json));
        EXPECT_EQ(s.vad_engine, VadEngineChoice::Silero) << json;
        // 6400 samples are 400 ms at 16 samples per millisecond; the 7 frames below cover up to
        // 210 ms.
        EXPECT_EQ(s.pre_roll_samples, 6400U) << json;
        EXPECT_EQ(s.post_roll_frames, 7U) << json;
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(s.silero.has_value()) << json;
        EXPECT_EQ(s.silero->enter_threshold, 0.55F);
        EXPECT_EQ(s.silero->exit_threshold, 0.35F);
        EXPECT_EQ(s.silero->min_speech_ms, 100U);
        EXPECT_EQ(s.silero->min_silence_ms, 700U);
        EXPECT_EQ(s.silero->max_speech_ms, 15000U);
    }
}

TEST(TranscriptionConfig, PostRollRoundsUpToWholeFrames) {
    // Frames are (ms + 29) / 30 in whole numbers: 30 gives 59 / 30 = 1, while 31 gives 60 / 30 =
    // 2.
    const std::pair<int, std::uint64_t> cases[] = {{0, 0}, {1, 1}, {30, 1}, {31, 2}, {210, 7}};
    for (const auto& [ms, frames] : cases) {
        const auto json = R"({"vadEngine":"silero","silero":{"postRollMs":)" + std::to_string(ms) + "}}";
        EXPECT_EQ(derive_live_settings(read(json)).post_roll_frames, frames) << ms;
    }
    // The largest 32-bit value in both fields. Adding 29 in 32 bits would wrap to 28 and give 0
    // frames, and the pre-roll of 68,719,476,720 samples does not fit 32 bits either.
    const auto top = R"({"vadEngine":"silero","silero":{"preRollMs":4294967295,"postRollMs":4294967295}})";
    const LiveSettings s = derive_live_settings(read(top));
    EXPECT_EQ(s.pre_roll_samples, 4294967295ULL * 16);  // no 32-bit wrap
    EXPECT_EQ(s.post_roll_frames, (4294967295ULL + 29) / 30);
}

// The engine name is neither trimmed nor compared without case, and another word is not an error
// at this step: it falls back to the energy engine. A preRollMs of 100 would give 1600 samples
// under Silero, so the zero shows that the block was left out.
TEST(TranscriptionConfig, OnlyTheExactWordSileroSelectsSilero) {
    for (const char* engine : {"Silero", "silero ", " silero", "SILERO", "energy", ""}) {
        const auto json = std::string(R"({"vadEngine":")") + engine + R"(","silero":{"preRollMs":100}})";
        const LiveSettings s = derive_live_settings(read(json));
        EXPECT_EQ(s.vad_engine, VadEngineChoice::Energy) << '"' << engine << '"';
        EXPECT_EQ(s.pre_roll_samples, 0U) << engine;  // the block is ignored entirely
        EXPECT_EQ(s.post_roll_frames, 0U) << engine;
        EXPECT_FALSE(s.silero.has_value()) << engine;
    }
}

// Compares a configuration full of extra keys with a plain one. maxSpeechMs does reach the derived
// settings, as the next test shows, so max_speech_ms is not among the values compared.
TEST(TranscriptionConfig, SettingsWithoutEffectChangeNothing) {
    const LiveSettings plain = derive_live_settings(read(R"({"vadEngine":"silero"})"));
    const LiveSettings extra = derive_live_settings(read(
        R"({"vadEngine":"silero","vadEnabled":false,"maxTokens":1,"silero":{"partialMs":100,"maxSpeechMs":1},)"
        R"("someFutureKey":[1,2,3],"ModelSize":"tiny"})"));
    EXPECT_EQ(extra.model_size, plain.model_size);  // keys are case-sensitive; unknown ones are ignored
    EXPECT_EQ(extra.pre_roll_samples, plain.pre_roll_samples);
    EXPECT_EQ(extra.post_roll_frames, plain.post_roll_frames);
    EXPECT_EQ(extra.silero->enter_threshold, plain.silero->enter_threshold);
    EXPECT_EQ(extra.silero->min_silence_ms, plain.silero->min_silence_ms);
}

// The values checked on the derived settings differ from the defaults tested above, so a field
// that was not read would show up. Model paths and partialMs are checked on the parsed record
// instead; vadEnabled and maxTokens need only be accepted.
TEST(TranscriptionConfig, EveryFieldIsReadFromItsKey) {
    const WhisperConfigDto c = read(
        R"({"modelSize":"base","language":"auto","vadEnabled":true,"chunkMs":20,"rollingBufferMs":1000,)"
        R"("partialEmitIntervalMs":900,"silenceThresholdMs":0,"threads":2,"maxTokens":7,"modelPath":"/m.bin",)"
        R"("deviceId":"USB Mic","vadEngine":"silero","silero":{"enterThreshold":0.6,"exitThreshold":0.2,)"
        R"("minSpeechMs":32,"minSilenceMs":64,"preRollMs":200,"postRollMs":60,"maxSpeechMs":9,"partialMs":5},)"
        R"("sileroModelPath":"/s.bin","debugOverlay":true,"initialPrompt":"la la"})");
    const LiveSettings s = derive_live_settings(c);
    EXPECT_EQ(s.model_size, "base");
    EXPECT_EQ(s.language, "auto");
    EXPECT_EQ(s.chunk_ms, 20U);
    // 1000 ms at 16 samples per millisecond.
    EXPECT_EQ(s.rolling_buffer_samples, 16000U);
    EXPECT_EQ(s.partial_emit_interval_ms, 900U);
    // A silence threshold of 0 ms stays 0 frames; it is not replaced by the default.
    EXPECT_EQ(s.energy_silence_frames, 0U);
    EXPECT_EQ(s.threads, 2U);
    EXPECT_EQ(c.model_path, "/m.bin");
    EXPECT_EQ(s.device_id, "USB Mic");
    EXPECT_EQ(c.silero_model_path, "/s.bin");
    EXPECT_TRUE(s.debug_overlay);
    EXPECT_EQ(s.initial_prompt, "la la");
    // 200 ms times 16 samples; the post-roll of 60 ms makes 2 frames of 30 ms.
    EXPECT_EQ(s.pre_roll_samples, 3200U);
    EXPECT_EQ(s.post_roll_frames, 2U);
    EXPECT_EQ(s.silero->enter_threshold, 0.6F);
    EXPECT_EQ(s.silero->exit_threshold, 0.2F);
    EXPECT_EQ(s.silero->min_speech_ms, 32U);
    EXPECT_EQ(s.silero->min_silence_ms, 64U);
    EXPECT_EQ(s.silero->max_speech_ms, 9U);
    EXPECT_EQ(c.silero->partial_ms, 5U);
}

// In the array form the position alone decides the field, in the order of the keys in the test
// above: counted from 0, chunkMs is 3, threads 7, vadEngine 11, silero 12 and initialPrompt 15. A
// field put in the middle of the record would shift those behind it.
TEST(TranscriptionConfig, ArrayFormHoldsExactlyTheValuesInOrder) {
    const WhisperConfigDto c = read(
        R"(["tiny",null,null,20,null,null,null,8,null,null,null,"silero",[0.7,null,null,null,16,null,null,null],)"
        R"(null,null,"hey"])");
    EXPECT_EQ(c.model_size, "tiny");
    // A null in the array leaves its field unset, so the default can still apply later.
    EXPECT_FALSE(c.language.has_value());
    EXPECT_EQ(c.chunk_ms, 20U);
    EXPECT_EQ(c.threads, 8U);
    EXPECT_EQ(c.vad_engine, "silero");
    EXPECT_EQ(c.silero->enter_threshold, 0.7F);
    EXPECT_EQ(c.silero->pre_roll_ms, 16U);
    EXPECT_EQ(c.initial_prompt, "hey");

    // The length must match exactly: 15 values are refused where 16 are expected, and nine are
    // refused for the inner record, which has eight.
    EXPECT_NE(refusal("[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]")
                  .find("invalid length 15, expected struct WhisperConfigDto with 16 elements"),
              std::string::npos);
    EXPECT_NE(refusal(R"({"silero":[1,2,3,4,5,6,7,8,9]})").find("struct SileroTuningDto"), std::string::npos);
}

TEST(TranscriptionConfig, UnsignedFieldsTakeOnlyPlainIntegersUpTo32Bits) {
    EXPECT_EQ(read(R"({"chunkMs":4294967295})").chunk_ms, 4294967295U);
    EXPECT_EQ(read(R"({"chunkMs":0})").chunk_ms, 0U);
    // 1e3 and 1.0 are whole in value but not written as plain integers. 4294967296 is one above
    // the 32-bit range, and 18446744073709551616 is one above the 64-bit range.
    for (const char* bad :
         {"-1", "1.5", "1e3", "1.0", "4294967296", "18446744073709551616", "\"30\"", "true"}) {
        const std::string error = refusal(std::string(R"({"chunkMs":)") + bad + "}");
        EXPECT_NE(error.find("\"chunkMs\""), std::string::npos) << bad << ": " << error;
        EXPECT_NE(error.find("struct WhisperConfigDto"), std::string::npos) << bad << ": " << error;
    }
    // An error inside the block names the inner record, not the outer one.
    const std::string nested = refusal(R"({"silero":{"minSilenceMs":-5}})");
    EXPECT_NE(nested.find("struct SileroTuningDto"), std::string::npos) << nested;
}

TEST(TranscriptionConfig, FloatFieldsTakeAnyNumberAsTheNearest32BitFloat) {
    EXPECT_EQ(read(R"({"silero":{"enterThreshold":1}})").silero->enter_threshold, 1.0F);
    // Reading sets no range for thresholds, so a negative one passes through.
    EXPECT_EQ(read(R"({"silero":{"enterThreshold":-2}})").silero->enter_threshold, -2.0F);
    EXPECT_EQ(read(R"({"silero":{"enterThreshold":0.1}})").silero->enter_threshold, 0.1F);
    // 1e39 is above the largest 32-bit float, about 3.4028235e38, and becomes infinity instead of
    // an error; the largest float itself is kept exactly.
    EXPECT_EQ(read(R"({"silero":{"enterThreshold":1e39}})").silero->enter_threshold,
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(read(R"({"silero":{"enterThreshold":3.4028235e38}})").silero->enter_threshold,
              std::numeric_limits<float>::max());
    EXPECT_NE(refusal(R"({"silero":{"exitThreshold":"0.3"}})").find("\"exitThreshold\""), std::string::npos);
}

TEST(TranscriptionConfig, WrongTypesAndRepeatedKeysAreRefusedNamingTheRecord) {
    // Each case pairs the input with a part of the message it must give. A repeated key is refused
    // even when both values are equal, as with preRollMs.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"language":5})", "struct WhisperConfigDto"},
        {R"({"debugOverlay":"yes"})", "struct WhisperConfigDto"},
        {R"({"vadEnabled":1})", "struct WhisperConfigDto"},
        {R"({"silero":"fast"})", "struct SileroTuningDto"},
        {R"("config")", "struct WhisperConfigDto"},
        {"42", "struct WhisperConfigDto"},
        {"null", "struct WhisperConfigDto"},
        {R"({"chunkMs":30,"chunkMs":40})", "duplicate field \"chunkMs\" in struct WhisperConfigDto"},
        {R"({"silero":{"preRollMs":1,"preRollMs":1}})",
         "duplicate field \"preRollMs\" in struct SileroTuningDto"},
        {R"({"silero":{},"silero":{}})", "duplicate field \"silero\" in struct WhisperConfigDto"},
    };
    for (const auto& [json, expected] : cases) {
        const std::string error = refusal(json);
        EXPECT_NE(error.find(expected), std::string::npos) << json << ": " << error;
    }
    // A repeated key that the record does not know is ignored like the key itself.
    EXPECT_TRUE(read_whisper_config(R"({"other":1,"other":2})").ok());
    // JSON that breaks off is refused as well.
    EXPECT_FALSE(read_whisper_config(R"({"chunkMs":)").ok());
}

// Samples are rate times milliseconds over 1000: 48000 * 30 / 1000 = 1440, and 44100 * 30 / 1000 =
// 1323.
TEST(TranscriptionConfig, ChunkLengthFollowsTheDeviceRate) {
    const WhisperConfigDto defaults;
    EXPECT_EQ(chunk_samples(defaults, 48000), 1440U);
    EXPECT_EQ(chunk_samples(defaults, 44100), 1323U);
    EXPECT_EQ(chunk_samples(defaults, 16000), 480U);
    EXPECT_EQ(chunk_samples(read(R"({"chunkMs":1000})"), 48000), 48000U);
    // A zero length gives an empty chunk here; it is validate_live_config that turns it away.
    EXPECT_EQ(chunk_samples(read(R"({"chunkMs":0})"), 48000), 0U);
    // The largest rate times the largest length is about 1.84e19, which still fits an unsigned
    // 64-bit integer, and over 1000 it is about 1.84e16. A product taken in 32 bits could not pass
    // this check.
    EXPECT_GT(chunk_samples(read(R"({"chunkMs":4294967295})"), 4294967295U), 18'000'000'000'000'000ULL);
}

TEST(TranscriptionConfig, ValidationRefusesSettingsThePipelineCannotRunWith) {
    // nullptr marks a configuration that must be accepted. The ranges include both ends: 1 and
    // 1000 pass for chunkMs, 0 and 1001 do not. A block under the energy engine is not checked,
    // however large its preRollMs.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"chunkMs":30,"threads":4,"rollingBufferMs":30000})", nullptr},  // what the page sends
        {R"({"chunkMs":1,"threads":1,"rollingBufferMs":0})", nullptr},
        {R"({"chunkMs":1000,"threads":64,"rollingBufferMs":600000})", nullptr},
        {R"({"chunkMs":0})", "chunkMs must be between 1 and 1000 (got 0)"},
        {R"({"chunkMs":1001})", "chunkMs must be between 1 and 1000 (got 1001)"},
        {R"({"threads":0})", "threads must be between 1 and 64 (got 0)"},
        {R"({"threads":65})", "threads must be between 1 and 64 (got 65)"},
        {R"({"threads":256})", "threads must be between 1 and 64 (got 256)"},
        {R"({"rollingBufferMs":600001})", "rollingBufferMs must be between 0 and 600000 (got 600001)"},
        {R"({"vadEngine":"silero","silero":{"preRollMs":30000}})", nullptr},
        {R"({"vadEngine":"silero","silero":{"preRollMs":30001}})",
         "silero.preRollMs must be between 0 and 30000 (got 30001)"},
        {R"({"vadEngine":"energy","silero":{"preRollMs":4294967295}})", nullptr},  // ignored block
    };
    for (const auto& [json, expected] : cases) {
        // read() already expects the JSON to parse, so a refusal seen here comes from validation.
        const auto error = validate_live_config(read(json));
        if (expected == nullptr) {
            EXPECT_FALSE(error.has_value()) << json << ": " << error.value_or("");
        } else {
            ASSERT_TRUE(error.has_value()) << json;
            EXPECT_EQ(*error, std::string("Invalid transcription setting: ") + expected);
        }
    }
}

// Texts are bounded before anything reads them, and the language must be one the engine can use: an
// unknown code or a 10 MB one made every later run of the session fail or crawl.
TEST(TranscriptionConfig, TextFieldsHaveLimitsAndTheLanguageMustBeKnown) {
    // The values here need no escaping but NUL.
    const auto with = [](const char* key, const std::string& value) {
        // Builds an object with a single text field, so that the other fields keep their defaults
        // and only this one can be refused.
        std::string json = std::string("{\"") + key + "\":\"";
        for (const char c : value) {
            if (c == '\0') {
                // JSON allows no raw control characters in a string, so NUL has to go in as an
                // escape.
                json += "\\u0000";
            } else {
                json += c;
            }
        }
        return json + "\"}";
    };
    // 10 * 1024 * 1024 = 10485760 bytes, the count that the messages below report.
    const std::string big(10 * 1024 * 1024, 'a');
    // An empty second text marks an accepted value. Length is judged before the language is looked
    // up: the 10 MB one is unknown too, yet its message is about the limit and gives only the
    // size, while a short unknown code is quoted. The strings with NUL are built with an explicit
    // length of 3, as the constructor would otherwise stop after the "e".
    const std::pair<std::string, std::string> cases[] = {
        {with("language", "en"), ""},
        {with("language", "de"), ""},
        {with("language", "auto"), ""},
        {with("language", ""), ""},
        {with("language", "german"), ""},  // whisper.cpp takes the name as well
        {with("language", "xx"),
         "language must be \"auto\" or a language code the speech engine knows (got 'xx')"},
        {with("language", "EN "),
         "language must be \"auto\" or a language code the speech engine knows (got 'EN ')"},
        {with("language", std::string("e\0n", 3)),
         "language must be \"auto\" or a language code the speech engine knows (got '" +
             std::string("e\0n", 3) + "')"},
        {with("language", big), "language must be at most 32 bytes (got 10485760)"},
        {with("initialPrompt", std::string(1024, 'a')), ""},
        {with("initialPrompt", std::string(1025, 'a')),
         "initialPrompt must be at most 1024 bytes (got 1025)"},
        {with("initialPrompt", big), "initialPrompt must be at most 1024 bytes (got 10485760)"},
        {with("deviceId", big), "deviceId must be at most 1024 bytes (got 10485760)"},
        {with("modelPath", std::string(4097, '/')), "modelPath must be at most 4096 bytes (got 4097)"},
        {with("sileroModelPath", big), "sileroModelPath must be at most 4096 bytes (got 10485760)"},
        {with("modelSize", std::string(65, 'a')), "modelSize must be at most 64 bytes (got 65)"},
        {with("vadEngine", big), "vadEngine must be at most 64 bytes (got 10485760)"},
    };
    for (const auto& [json, expected] : cases) {
        const auto error = validate_live_config(read(json));
        if (expected.empty()) {
            EXPECT_FALSE(error.has_value()) << json << ": " << error.value_or("");
        } else {
            ASSERT_TRUE(error.has_value()) << json;
            EXPECT_EQ(*error, std::string("Invalid transcription setting: ") + expected);
        }
    }
}

}  // namespace
}  // namespace versari::transcription
