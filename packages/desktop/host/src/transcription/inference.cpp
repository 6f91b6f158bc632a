/*
 * Transcribes a snapshot of the utterance's audio and reports the outcome as one event. The
 * samples and start times are taken before the engine's lock is requested, and the lock is then
 * held until the event has been sent. The engine's segments become one joined text, to which a
 * final result adds the converted segments and their mean confidence.
 */
#include "transcription/inference.h"

namespace versari::transcription {

std::vector<EventSegment> convert_segments(const std::vector<EngineSegment>& segments) {
    std::vector<EventSegment> out;
    out.reserve(segments.size());
    for (const EngineSegment& segment : segments) {
        // The engine's times are never negative; read as unsigned like every event time.
        const auto seconds = [](std::int64_t ms) {
            // 1,500 ms become 1.5 s; a negative time is read as 0 instead of wrapping to a huge
            // unsigned number.
            return static_cast<double>(static_cast<std::uint64_t>(ms < 0 ? 0 : ms)) / 1000.0;
        };
        out.push_back(EventSegment{segment.text, seconds(segment.start_ms), seconds(segment.end_ms),
                                   segment.confidence});
    }
    return out;
}

void run_inference(const RollingBuffer& buffer, const std::string& utterance_id,
                   std::chrono::steady_clock::time_point utterance_start, std::string_view language,
                   std::uint32_t threads, const SharedSpeechEngine& engine, EventSink& sink, bool final,
                   const Clock& clock, const std::function<bool()>& abort) {
    // Copied before the lock is requested.
    const std::vector<float> samples = buffer.snapshot();
    if (samples.empty()) {
        return;
    }
    // Taken before the lock is requested, so processing_ms includes the wait for another run to
    // finish.
    const auto t0 = clock.mono_now();
    const std::uint64_t now_ms = unix_millis(clock.wall_now());
    const std::uint64_t elapsed_ms = whole_millis_between(utterance_start, t0);
    // The utterance's start on the wall clock, found by going back the monotonic time elapsed:
    // 10,000 less 2,500 gives 7,500. Stops at 0 because the unsigned difference would wrap.
    const std::uint64_t audio_start_ms = now_ms >= elapsed_ms ? now_ms - elapsed_ms : 0;

    auto guard = engine->lock();
    if (guard.poisoned()) {
        send_event(sink, ErrorEvent{.message = "Whisper context lock poisoned", .recoverable = false});
        return;
    }
    auto result = (*guard)->transcribe_chunk_until(samples, language, threads, abort);
    if (!result) {
        // `abort` is asked again to tell a run that was given up from an engine failure; without a
        // callback, each failure is reported.
        if (!final && abort && abort()) {
            return;  // a partial result nobody waits for any more
        }
        send_event(sink, ErrorEvent{.message = result.error(), .recoverable = true});
        return;
    }

    const std::vector<EngineSegment>& segments = result.value();
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            text.push_back(' ');
        }
        text.append(segments[i].text);
    }
    const std::uint64_t processing_ms = whole_millis_between(t0, clock.mono_now());
    const std::uint64_t audio_end_ms = unix_millis(clock.wall_now());

    if (final) {
        // Negative zero is the neutral start of a floating-point sum. Starting from 0.0 would turn
        // a sum of negative zeros into 0.0, and the event's JSON shows that sign.
        double sum = -0.0;
        for (const EngineSegment& segment : segments) {
            sum += segment.confidence;
        }
        // The plain mean over segments, whatever their length: 0.5 and 1.0 give 0.75. Without
        // segments the divisor is 1, which avoids 0/0 and its NaN.
        const double confidence = sum / static_cast<double>(segments.empty() ? 1 : segments.size());
        send_event(sink, FinalEvent{
                             .text = std::move(text),
                             .segments = convert_segments(segments),
                             .confidence = confidence,
                             .audio_start_ms = audio_start_ms,
                             .audio_end_ms = audio_end_ms,
                             .processing_ms = processing_ms,
                         });
    } else {
        send_event(sink, PartialEvent{
                             .text = std::move(text),
                             .segment_id = utterance_id,
                             .audio_start_ms = audio_start_ms,
                             .audio_end_ms = audio_end_ms,
                         });
    }
}

}  // namespace versari::transcription
