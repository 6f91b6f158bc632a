/*
 * These doubles let a test run the loop on another thread and control what it sees: time comes
 * from a clock the test advances, speech results from an engine with fixed answers, and events
 * land in a sink that keeps them. The engine can advance the same clock to imitate a slow run.
 * Test and loop may touch these objects at once, so the clock's offset is atomic and the recorded
 * lists are behind mutexes.
 */
#pragma once

// Doubles for driving the pipeline loop without a microphone or a real model.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "transcription/clock.h"
#include "transcription/engine.h"
#include "transcription/events.h"
#include "transcription/session.h"

namespace versari::testing {

using namespace versari::transcription;

// Both clocks move only when told.
class SteppedClock final : public Clock {
  public:
    // Wall and monotonic time add the same offset to fixed starts, so they stay in step: after
    // advance(250ms) this reads 1,700,000,000,250 ms and the monotonic clock one hour and 250 ms.
    std::chrono::system_clock::time_point wall_now() const override {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000)) +
               elapsed();
    }
    std::chrono::steady_clock::time_point mono_now() const override {
        // Starting at one hour keeps early readings apart from a default time_point, which is
        // zero, and leaves room to subtract a span from them.
        return std::chrono::steady_clock::time_point(std::chrono::hours(1)) + elapsed();
    }
    void advance(std::chrono::milliseconds by) { elapsed_ms_ += by.count(); }

  private:
    std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(elapsed_ms_.load()); }
    std::atomic<long long> elapsed_ms_{0};
};

// Answers every run with one segment naming how many samples it heard ("n=24000").
class CountingEngine final : public SpeechEngine {
  public:
    // The clock is borrowed and must outlive the engine; with a null clock, runs are neither
    // recorded nor timed. A non-empty text replaces the sample count in every answer.
    explicit CountingEngine(SteppedClock* clock = nullptr, std::chrono::milliseconds run_time = {},
                            bool throws = false, std::string text = {})
        : clock_(clock), run_time_(run_time), throws_(throws), text_(std::move(text)) {}

    Result<std::vector<EngineSegment>> transcribe_chunk(std::span<const float> samples, std::string_view,
                                                        std::uint32_t) override {
        // Thrown before anything is recorded, so a failing engine leaves no run start and does not
        // move the clock.
        if (throws_) throw std::runtime_error("engine exploded");
        {
            const std::lock_guard guard(mutex_);
            if (clock_ != nullptr) run_starts_.push_back(clock_->mono_now());
        }
        // Advanced after the start is recorded: with a run time of 300 ms, two runs back to back
        // start 300 ms apart if nothing else moves the clock.
        if (clock_ != nullptr) clock_->advance(run_time_);
        const std::string text = text_.empty() ? "n=" + std::to_string(samples.size()) : text_;
        return std::vector<EngineSegment>{{text, 0, 1000, 0.9}};
    }

    std::vector<std::chrono::steady_clock::time_point> run_starts() const {
        const std::lock_guard guard(mutex_);
        return run_starts_;
    }

  private:
    SteppedClock* clock_;
    std::chrono::milliseconds run_time_;
    bool throws_;
    std::string text_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> run_starts_;
};

// Keeps every event, and a readable line per event.
class RecordingSink final : public EventSink {
  public:
    // The event and its line are added under one lock, so both lists keep the same order. Level
    // events enter only the event list, so an index in one list need not match the other.
    std::optional<std::string> emit(const TranscriptionEvent& event) override {
        const std::lock_guard guard(mutex_);
        events_.push_back(event);
        // The level comes ten times a second whatever is said; the lines tell what happened to the speech.
        if (!std::holds_alternative<InputLevelEvent>(event)) lines_.push_back(describe(event));
        return std::nullopt;
    }
    // Lets a test place its own marks among the event lines, to check what came before and after
    // them.
    void note(std::string line) {
        const std::lock_guard guard(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        const std::lock_guard guard(mutex_);
        return lines_;
    }
    std::vector<TranscriptionEvent> events() const {
        const std::lock_guard guard(mutex_);
        return events_;
    }

    // The two-way choices have a catch-all side: any edge but SpeechStart reads "speech_end" and
    // any state but Ready reads "listening". An event of a kind not tested here reads
    // "diagnostic".
    static std::string describe(const TranscriptionEvent& event) {
        if (const auto* vad = std::get_if<VadEvent>(&event)) {
            return vad->event_type == VadEdge::SpeechStart ? "speech_start" : "speech_end";
        }
        if (const auto* partial = std::get_if<PartialEvent>(&event)) return "partial " + partial->text;
        if (const auto* final = std::get_if<FinalEvent>(&event)) return "final " + final->text;
        if (const auto* state = std::get_if<StateChangeEvent>(&event)) {
            return state->state == SessionState::Ready ? "ready" : "listening";
        }
        if (const auto* error = std::get_if<ErrorEvent>(&event)) return "error " + error->message;
        return "diagnostic";
    }

  private:
    mutable std::mutex mutex_;
    std::vector<TranscriptionEvent> events_;
    std::vector<std::string> lines_;
};

// A loop on a thread of its own, standing in for the host's blocking pool.
class ThreadDrainTask final : public DrainTask {
  public:
    // The future is taken before the task is moved into the thread. The thread is detached, so
    // destroying this object does not wait for the loop; whatever the loop refers to must live
    // until it has finished.
    explicit ThreadDrainTask(std::function<void()> loop) {
        std::packaged_task<void()> task(std::move(loop));
        done_ = task.get_future().share();
        std::thread(std::move(task)).detach();
    }
    // Uses get() so that an exception from the loop is thrown again here; the shared future allows
    // this to be called more than once.
    void wait() override { done_.get(); }
    // True also when the loop ended by an exception, which this call does not throw.
    bool wait_for(std::chrono::milliseconds timeout) override {
        return done_.wait_for(timeout) == std::future_status::ready;
    }

  private:
    std::shared_future<void> done_;
};

}  // namespace versari::testing
