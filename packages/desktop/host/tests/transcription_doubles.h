#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "transcription/clock.h"
#include "transcription/events.h"

namespace versari::testing {

// Keeps every event it is given, as the record and as the JSON the page would receive.
class RecordingSink : public transcription::EventSink {
  public:
    std::optional<std::string> emit(const transcription::TranscriptionEvent& event) override {
        events.push_back(event);
        texts.push_back(transcription::to_json_text(event));
        return std::nullopt;
    }

    std::vector<transcription::TranscriptionEvent> events;
    std::vector<std::string> texts;
};

// Both clocks stand still until a test moves them.
class ManualClock : public transcription::Clock {
  public:
    std::chrono::system_clock::time_point wall_now() const override { return wall; }
    std::chrono::steady_clock::time_point mono_now() const override { return mono; }

    void advance(std::chrono::milliseconds by) {
        wall += by;
        mono += by;
    }

    std::chrono::system_clock::time_point wall{std::chrono::milliseconds(1'700'000'000'000)};
    std::chrono::steady_clock::time_point mono{std::chrono::hours(100)};
};

}  // namespace versari::testing
