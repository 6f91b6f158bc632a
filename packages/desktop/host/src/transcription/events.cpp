/*
 * Turns transcription events into the JSON the page receives, hands events to a sink and makes
 * random identifiers. Each event type has its own encode overload, which starts from an object
 * holding its kind and adds its fields; to_json picks the overload by the type the variant holds,
 * and to_json_text prints the result. Sending passes the event itself to the sink, so a sink that
 * needs JSON calls these functions.
 */
#include "transcription/events.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <random>
#include <span>
#include <system_error>

#include <sys/random.h>

namespace versari::transcription {
namespace {

using Json = nlohmann::ordered_json;

// A 32-bit float as the double nearest its shortest decimal form, so that the JSON writer, which prints
// doubles, prints 0.4F as 0.4 rather than 0.4000000059604645.
Json float32(float value) {
    // JSON has no NaN or infinity, so such a value is sent as null.
    if (!std::isfinite(value)) {
        return nullptr;
    }
    std::array<char, 32> text{};
    // to_chars without a precision writes the shortest text that reads back as the same float,
    // which fits easily in 32 characters.
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    double widened = value;
    std::from_chars(text.data(), written.ptr, widened);
    return widened;
}

Json float64(double value) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    return value;
}

// The ordered JSON type keeps insertion order, so "kind" comes first in each event.
Json with_kind(const char* kind) {
    Json json = Json::object();
    json["kind"] = kind;
    return json;
}

Json encode(const VadEvent& event) {
    Json json = with_kind("vadEvent");
    json["event_type"] = event.event_type == VadEdge::SpeechStart ? "speech_start" : "speech_end";
    json["timestamp"] = event.timestamp;
    json["confidence"] = float32(event.confidence);
    json["vad_engine"] = event.vad_engine;
    return json;
}

Json encode(const SileroDiagnosticEvent& event) {
    Json json = with_kind("sileroDiagnostic");
    json["p_speech"] = float32(event.p_speech);
    json["state"] = event.state;
    json["vad_engine"] = event.vad_engine;
    json["timestamp"] = event.timestamp;
    return json;
}

Json encode(const PartialEvent& event) {
    Json json = with_kind("partial");
    json["text"] = event.text;
    json["segment_id"] = event.segment_id;
    json["audio_start_ms"] = event.audio_start_ms;
    json["audio_end_ms"] = event.audio_end_ms;
    return json;
}

Json encode(const FinalEvent& event) {
    Json json = with_kind("final");
    json["text"] = event.text;
    Json segments = Json::array();
    for (const EventSegment& segment : event.segments) {
        Json entry = Json::object();
        entry["text"] = segment.text;
        entry["startTime"] = float64(segment.start_time);
        entry["endTime"] = float64(segment.end_time);
        entry["confidence"] = float64(segment.confidence);
        segments.push_back(std::move(entry));
    }
    json["segments"] = std::move(segments);
    json["confidence"] = float64(event.confidence);
    json["audio_start_ms"] = event.audio_start_ms;
    json["audio_end_ms"] = event.audio_end_ms;
    json["processing_ms"] = event.processing_ms;
    return json;
}

Json encode(const StateChangeEvent& event) {
    Json json = with_kind("stateChange");
    // Any state other than Ready is reported as listening, so a new state needs its own case here.
    json["state"] = event.state == SessionState::Ready ? "ready" : "listening";
    return json;
}

Json encode(const ErrorEvent& event) {
    Json json = with_kind("error");
    json["code"] = event.code;
    json["message"] = event.message;
    json["recoverable"] = event.recoverable;
    return json;
}

Json encode(const InputLevelEvent& event) {
    Json json = with_kind("inputLevel");
    json["level"] = float32(event.level);
    json["timestamp"] = event.timestamp;
    return json;
}

// Fills the whole span, looping because getrandom may deliver fewer bytes than asked or be
// interrupted by a signal before it delivers any.
void fill_random(std::span<unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Without getrandom, the library's own device (also the kernel's source on Linux).
            std::random_device device;
            // Goes on from the bytes already filled and keeps the low 8 bits of each number drawn.
            for (; done < bytes.size(); ++done) {
                bytes[done] = static_cast<unsigned char>(device());
            }
            return;
        }
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace

nlohmann::ordered_json to_json(const TranscriptionEvent& event) {
    // Resolved at compile time: an event type added to the variant without an encode overload does
    // not build.
    return std::visit([](const auto& kind) { return encode(kind); }, event);
}

std::string to_json_text(const TranscriptionEvent& event) {
    // Prints on one line and leaves non-ASCII text unescaped. Invalid UTF-8 becomes the
    // replacement character; the default handler would throw instead.
    return to_json(event).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Being noexcept, it can be called where a throw would end the process, but the caller never
// learns whether delivery worked.
void send_event(EventSink& sink, const TranscriptionEvent& event) noexcept {
    try {
        (void)sink.emit(event);
    } catch (...) {
        // A failed delivery changes nothing for the producer.
    }
}

std::string new_uuid_v4() {
    std::array<unsigned char, 16> bytes{};
    fill_random(bytes);
    // Keeps the low 4 bits and sets the high ones: 0xAB becomes 0x4B, so the third group starts
    // with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low 6 bits: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits; 32 digits and 4
        // hyphens make the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace versari::transcription
