#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace versari::transcription {

// The payload of "transcription-event", one struct per kind, fields in wire order.

enum class VadEdge { SpeechStart, SpeechEnd };

struct VadEvent {
    VadEdge event_type;
    std::uint64_t timestamp;
    float confidence = 1.0F;
    std::string vad_engine;
};

struct SileroDiagnosticEvent {
    float p_speech;
    std::string state;
    std::string vad_engine = "silero";
    std::uint64_t timestamp;
};

struct PartialEvent {
    std::string text;
    std::string segment_id;
    std::uint64_t audio_start_ms;
    std::uint64_t audio_end_ms;
};

struct EventSegment {
    std::string text;
    double start_time;  // seconds
    double end_time;    // seconds
    double confidence;
};

struct FinalEvent {
    std::string text;
    std::vector<EventSegment> segments;
    double confidence;
    std::uint64_t audio_start_ms;
    std::uint64_t audio_end_ms;
    std::uint64_t processing_ms;
};

enum class SessionState { Ready, Listening };

struct StateChangeEvent {
    SessionState state;
};

// How loud the microphone is, so the page can show that it hears: the RMS of the samples since the last one.
struct InputLevelEvent {
    float level;  // 0 (silence) to 1 (full scale)
    std::uint64_t timestamp;
};

struct ErrorEvent {
    std::string code = "inference_failed";
    std::string message;
    bool recoverable;
};

using TranscriptionEvent = std::variant<VadEvent, SileroDiagnosticEvent, PartialEvent, FinalEvent,
                                        StateChangeEvent, ErrorEvent, InputLevelEvent>;

inline constexpr const char* kTranscriptionEventName = "transcription-event";

// The payload as a JSON object: "kind" first, then the kind's keys in order. Floats are stored so that
// nlohmann's writer prints the shortest form of their own width (0.4f as 0.4, 1.0f as 1.0, -0.0 as -0.0)
// and a non-finite one as null.
nlohmann::ordered_json to_json(const TranscriptionEvent& event);

// The payload as JSON text; invalid UTF-8 in a text is replaced rather than refused.
std::string to_json_text(const TranscriptionEvent& event);

// Where the pipeline sends its events: the application handle's emit, or a recorder in tests.
class EventSink {
  public:
    virtual ~EventSink() = default;
    // Gives the delivery's error text when it failed.
    virtual std::optional<std::string> emit(const TranscriptionEvent& event) = 0;
};

// Producers of the pipeline drop a failed delivery: no retry, no log line, no effect on them.
void send_event(EventSink& sink, const TranscriptionEvent& event) noexcept;

// A random version-4 UUID from the operating system's random source, hyphenated lower-case hex.
std::string new_uuid_v4();

}  // namespace versari::transcription
