#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/clock.h"
#include "transcription/engine.h"
#include "transcription/events.h"
#include "transcription/rolling_buffer.h"

namespace versari::transcription {

// Runs the engine over the utterance's audio and sends one "partial", "final" or "error" event while it
// still holds the engine's lock, so a run's event precedes any later holder's. An empty buffer does
// nothing. An exception from the engine poisons the lock and is passed on; every later run of the
// engine then reports "Whisper context lock poisoned". A run given up because `abort` answered true sends
// nothing when it was a partial one, and the engine's error when it was final.
void run_inference(const RollingBuffer& buffer, const std::string& utterance_id,
                   std::chrono::steady_clock::time_point utterance_start, std::string_view language,
                   std::uint32_t threads, const SharedSpeechEngine& engine, EventSink& sink, bool final,
                   const Clock& clock, const std::function<bool()>& abort = {});

// Milliseconds to seconds, element by element.
std::vector<EventSegment> convert_segments(const std::vector<EngineSegment>& segments);

}  // namespace versari::transcription
