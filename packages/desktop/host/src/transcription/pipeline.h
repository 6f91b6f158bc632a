#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transcription/clock.h"
#include "transcription/config.h"
#include "transcription/engine.h"
#include "transcription/events.h"
#include "transcription/sample_ring.h"
#include "transcription/vad.h"

namespace versari::transcription {

// Everything one run of the loop owns, moved in at the start of listening.
struct PipelineInputs {
    SampleRing::Reader ring;
    std::uint32_t device_rate = 16'000;
    WhisperConfigDto config;
    SharedSpeechEngine engine;
    std::optional<std::filesystem::path> silero_model_path;
    std::shared_ptr<EventSink> events;
    // Looked at once per pass without waiting: true once the stop signal fired or its sender went away.
    std::function<bool()> stop_requested;
};

// Seams for tests: a clock to step and a detector to script.
struct PipelineSeams {
    const Clock* clock = nullptr;
    std::unique_ptr<Vad> detector;
};

// The detector a loop listens with, and, when Silero was asked for but cannot be used, why (already logged).
struct DetectorChoice {
    std::unique_ptr<Vad> detector;
    std::optional<std::string> fallback;
};
DetectorChoice choose_detector(const WhisperConfigDto& config,
                               const std::optional<std::filesystem::path>& silero_model_path);

// The drain task of a live session: ring → 16 kHz frames → detector → utterances → partial and final
// results, until the stop signal; an unfinished utterance is transcribed before it returns. An exception
// from the engine ends the loop and is passed on to whoever waits for it.
void run_pipeline(PipelineInputs inputs, PipelineSeams seams = {});

}  // namespace versari::transcription
