/*
 * Pins the exact JSON text in which transcription events leave the host, along with the clock, the
 * utterance ids and the delivery behind them. An event is one alternative of TranscriptionEvent,
 * and to_json_text writes it with its kind first and its keys in a fixed order. send_event hands
 * an event to an EventSink, whose emit may throw or return an error text; neither may reach the
 * producer.
 */
#include <chrono>
#include <limits>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "transcription/clock.h"
#include "transcription/events.h"

namespace versari::transcription {
namespace {

// Some values are not given in the events but must appear in the output: a confidence of 1.0 for
// the voice edges, "silero" as the diagnostic's engine and "inference_failed" as the error code.
// Segment times are written in camel case, unlike the event's own keys.
TEST(TranscriptionEvents, EveryKindIsWrittenWithKindFirstAndItsKeysInOrder) {
    const std::pair<TranscriptionEvent, const char*> cases[] = {
        {VadEvent{.event_type = VadEdge::SpeechStart, .timestamp = 1700000000123, .vad_engine = "energy"},
         R"({"kind":"vadEvent","event_type":"speech_start","timestamp":1700000000123,"confidence":1.0,"vad_engine":"energy"})"},
        {VadEvent{.event_type = VadEdge::SpeechEnd, .timestamp = 0, .vad_engine = "silero"},
         R"({"kind":"vadEvent","event_type":"speech_end","timestamp":0,"confidence":1.0,"vad_engine":"silero"})"},
        {SileroDiagnosticEvent{.p_speech = 0.4F, .state = "speaking_maybe", .timestamp = 42},
         R"({"kind":"sileroDiagnostic","p_speech":0.4,"state":"speaking_maybe","vad_engine":"silero","timestamp":42})"},
        {PartialEvent{.text = "",
                      .segment_id = "0b5e4f3a-9c1d-4e2f-8a7b-6c5d4e3f2a1b",
                      .audio_start_ms = 10,
                      .audio_end_ms = 20},
         R"({"kind":"partial","text":"","segment_id":"0b5e4f3a-9c1d-4e2f-8a7b-6c5d4e3f2a1b","audio_start_ms":10,"audio_end_ms":20})"},
        {FinalEvent{.text = "",
                    .segments = {},
                    .confidence = -0.0,
                    .audio_start_ms = 1,
                    .audio_end_ms = 2,
                    .processing_ms = 3},
         R"({"kind":"final","text":"","segments":[],"confidence":-0.0,"audio_start_ms":1,"audio_end_ms":2,"processing_ms":3})"},
        {FinalEvent{.text = "a \"b\"",
                    .segments = {{"a", 1.23, 4.56, 0.9}, {"\"b\"", 4.5, 5.0, 0.9}},
                    .confidence = 0.9,
                    .audio_start_ms = 1,
                    .audio_end_ms = 2,
                    .processing_ms = 0},
         R"({"kind":"final","text":"a \"b\"","segments":[{"text":"a","startTime":1.23,"endTime":4.56,"confidence":0.9},)"
         R"({"text":"\"b\"","startTime":4.5,"endTime":5.0,"confidence":0.9}],"confidence":0.9,"audio_start_ms":1,)"
         R"("audio_end_ms":2,"processing_ms":0})"},
        {StateChangeEvent{SessionState::Ready}, R"({"kind":"stateChange","state":"ready"})"},
        {StateChangeEvent{SessionState::Listening}, R"({"kind":"stateChange","state":"listening"})"},
        {ErrorEvent{.message = "Whisper context lock poisoned", .recoverable = false},
         R"({"kind":"error","code":"inference_failed","message":"Whisper context lock poisoned","recoverable":false})"},
        {InputLevelEvent{.level = 0.25F, .timestamp = 7},
         R"({"kind":"inputLevel","level":0.25,"timestamp":7})"},
    };
    for (const auto& [event, expected] : cases) {
        // Compared as text, because parsed objects would count as equal whatever the order of
        // their keys.
        EXPECT_EQ(to_json_text(event), expected);
    }
}

TEST(TranscriptionEvents, FloatsAreShortestOfTheirOwnWidthAndNonFiniteIsNull) {
    // A 32-bit float must be printed at its own width: 0.4F widened to a double first would come
    // out as 0.4000000059604645. Whole values keep their ".0", the sign of a negative zero stays,
    // and NaN and infinity become null, as JSON has no number for them.
    const std::pair<float, const char*> singles[] = {
        {0.4F, "0.4"},
        {0.55F, "0.55"},
        {1.0F, "1.0"},
        {0.0F, "0.0"},
        {-0.0F, "-0.0"},
        {0.1F, "0.1"},
        {1e20F, "1e+20"},
        {3.0e-8F, "3e-08"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& [value, expected] : singles) {
        const auto json =
            to_json_text(SileroDiagnosticEvent{.p_speech = value, .state = "idle", .timestamp = 0});
        // The comma at the end makes the match cover the whole number; without it "0.4" would also
        // be found in "0.4000000059604645".
        EXPECT_NE(json.find(std::string(R"("p_speech":)") + expected + ","), std::string::npos) << json;
    }
    // The same rules for 64-bit values, seen through the confidence of a final event.
    const std::pair<double, const char*> doubles[] = {
        {1.5, "1.5"},
        {0.9, "0.9"},
        {2.0, "2.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& [value, expected] : doubles) {
        const auto json = to_json_text(FinalEvent{.text = "",
                                                  .segments = {},
                                                  .confidence = value,
                                                  .audio_start_ms = 0,
                                                  .audio_end_ms = 0,
                                                  .processing_ms = 0});
        EXPECT_NE(json.find(std::string(R"("confidence":)") + expected + ","), std::string::npos) << json;
    }
}

TEST(TranscriptionEvents, InvalidUtf8InATextIsReplacedNotRefused) {
    // The byte 0xFF cannot occur in UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, and the
    // text around it is kept, so a message with a bad byte still arrives.
    const auto json = to_json_text(ErrorEvent{.message = "bad \xFF byte", .recoverable = true});
    EXPECT_EQ(json,
              "{\"kind\":\"error\",\"code\":\"inference_failed\",\"message\":\"bad \xEF\xBF\xBD byte\","
              "\"recoverable\":true}");
}

TEST(TranscriptionEvents, WallClockIsMillisecondsSince1970AndZeroBefore) {
    using std::chrono::system_clock;
    using namespace std::chrono_literals;
    EXPECT_EQ(unix_millis(system_clock::time_point{}), 0U);
    // 1999999 microseconds are 1999.999 ms.
    EXPECT_EQ(unix_millis(system_clock::time_point{1999999us}), 1999U);  // rounded down
    EXPECT_EQ(unix_millis(system_clock::time_point{1700000000123456us}), 1700000000123U);
    // Times before 1970 are held at 0; a negative count would turn into a huge number in an
    // unsigned result.
    EXPECT_EQ(unix_millis(system_clock::time_point{-1ns}), 0U);
    EXPECT_EQ(unix_millis(system_clock::time_point{-86400s * 365}), 0U);
}

TEST(TranscriptionEvents, UtteranceIdsAreRandomVersion4Uuids) {
    // The third group must begin with the version digit 4 and the fourth with 8, 9, a or b, the
    // variant bits of a random UUID; the letters are lower case.
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = new_uuid_v4();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // The set drops repeats, so one id given twice would make it smaller than 64.
    EXPECT_EQ(seen.size(), 64U);
}

TEST(TranscriptionEvents, AFailedDeliveryIsDroppedByTheProducer) {
    struct ThrowingSink : EventSink {
        std::optional<std::string> emit(const TranscriptionEvent&) override {
            throw std::runtime_error("web view gone");
        }
    } throwing;
    struct FailingSink : EventSink {
        // Counts the deliveries, so that a second attempt after the error would be seen.
        int calls = 0;
        std::optional<std::string> emit(const TranscriptionEvent&) override {
            ++calls;
            return "no listeners";
        }
    } failing;
    EXPECT_NO_THROW(send_event(throwing, StateChangeEvent{SessionState::Ready}));
    send_event(failing, StateChangeEvent{SessionState::Ready});
    EXPECT_EQ(failing.calls, 1);  // no retry
}

}  // namespace
}  // namespace versari::transcription
