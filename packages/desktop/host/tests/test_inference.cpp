/*
 * Checks what run_inference sends to its sink, and how it treats the shared engine, for one buffer
 * of samples at a time. Most tests go through Fixture, which pairs a scripted engine with a manual
 * clock so that the JSON can be compared as exact text, timestamps included. The engine advances
 * that same clock while it runs, which makes the processing time predictable. The last two tests
 * load a real model on the system clock, so they match only text that does not depend on the time.
 */
#include <functional>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "transcription/inference.h"
#include "transcription_doubles.h"
#include "wav_fixture.h"

namespace versari::transcription {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::RecordingSink;

// Answers from a script; each run takes `run_time` on the test clock.
class ScriptedEngine : public SpeechEngine {
  public:
    // Error comes back as a failed Result and is reported as an event; Throw escapes run_inference
    // as an exception and leaves the lock poisoned.
    enum class Mode { Segments, Error, Throw };

    ScriptedEngine(ManualClock& clock, Mode mode, std::vector<EngineSegment> segments = {})
        : clock_(clock), mode_(mode), segments_(std::move(segments)) {}

    Result<std::vector<EngineSegment>> transcribe_chunk(std::span<const float> samples,
                                                        std::string_view language,
                                                        std::uint32_t threads) override {
        // Recorded before the mode is looked at, so a run that fails or throws is counted too.
        ++calls;
        last_samples = samples.size();
        last_language = std::string(language);
        last_threads = threads;
        clock_.advance(run_time);
        switch (mode_) {
            case Mode::Error:
                return fail("whisper_full failed: out of luck");
            case Mode::Throw:
                throw std::runtime_error("engine broke mid-run");
            case Mode::Segments:
                break;
        }
        return segments_;
    }

    int calls = 0;
    std::size_t last_samples = 0;
    std::string last_language;
    std::uint32_t last_threads = 0;
    std::chrono::milliseconds run_time{0};

  private:
    // Held by reference, so the clock must outlive the engine. Fixture declares its clock before
    // `shared`, and members are destroyed in reverse order.
    ManualClock& clock_;
    Mode mode_;
    std::vector<EngineSegment> segments_;
};

struct Fixture {
    ManualClock clock;
    RecordingSink sink;
    RollingBuffer buffer{480000};
    // Does not own the engine, `shared` does; it keeps the concrete type within reach for the
    // counters and `run_time`.
    ScriptedEngine* engine = nullptr;
    SharedSpeechEngine shared;

    explicit Fixture(ScriptedEngine::Mode mode, std::vector<EngineSegment> segments = {}) {
        auto owned = std::make_unique<ScriptedEngine>(clock, mode, std::move(segments));
        engine = owned.get();
        shared = share_engine(std::move(owned));
        buffer.push(std::vector<float>(24000, 0.1F));
    }

    // `since_start` places the utterance's start in the past without moving the clock: 5000ms
    // means it began five seconds before the present `clock.mono`.
    void run(bool final, std::chrono::milliseconds since_start = 0ms) {
        run_inference(buffer, "0b5e4f3a-9c1d-4e2f-8a7b-6c5d4e3f2a1b", clock.mono - since_start, "en", 4,
                      shared, sink, final, clock);
    }
};

TEST(Inference, AnEmptyBufferSendsNothingAndLeavesTheEngineAlone) {
    Fixture f(ScriptedEngine::Mode::Segments);
    // Undoes the samples pushed by the constructor.
    f.buffer.clear();
    f.run(true);
    f.run(false);
    EXPECT_TRUE(f.sink.events.empty());
    EXPECT_EQ(f.engine->calls, 0);
}

TEST(Inference, AFinalJoinsTheTextsAndAveragesTheConfidence) {
    Fixture f(ScriptedEngine::Mode::Segments, {{"a", 1230, 4560, 0.8}, {"b", 4560, 5000, 0.6}});
    f.engine->run_time = 250ms;
    f.run(true, 5000ms);
    ASSERT_EQ(f.sink.texts.size(), 1U);
    // The start stamp is the wall time less 5000 ms; the end stamp is read after the engine's 250
    // ms. The average is computed here by the same additions, starting from -0.0, so that any
    // floating-point rounding prints the same digits.
    EXPECT_EQ(
        f.sink.texts[0],
        R"({"kind":"final","text":"a b","segments":[{"text":"a","startTime":1.23,"endTime":4.56,"confidence":0.8},)"
        R"({"text":"b","startTime":4.56,"endTime":5.0,"confidence":0.6}],"confidence":)" +
            nlohmann::ordered_json((-0.0 + 0.8 + 0.6) / 2).dump() +
            R"(,"audio_start_ms":1699999995000,"audio_end_ms":1700000000250,"processing_ms":250})");
    EXPECT_EQ(f.engine->last_samples, 24000U);
    EXPECT_EQ(f.engine->last_language, "en");
    EXPECT_EQ(f.engine->last_threads, 4U);
}

// With no segments the sum stays at its starting value, -0.0. The comparison has to be on text,
// since as numbers -0.0 and 0.0 are equal.
TEST(Inference, AFinalThatRecognisedNothingHasNegativeZeroConfidence) {
    Fixture f(ScriptedEngine::Mode::Segments, {});
    f.run(true);
    ASSERT_EQ(f.sink.texts.size(), 1U);
    EXPECT_EQ(f.sink.texts[0],
              R"({"kind":"final","text":"","segments":[],"confidence":-0.0,"audio_start_ms":1700000000000,)"
              R"("audio_end_ms":1700000000000,"processing_ms":0})");
}

// One space goes between neighbours even when they are empty, so "", "" and "la" become two spaces
// and "la". A partial has no segments, confidence or processing time.
TEST(Inference, APartialCarriesTheUtteranceIdAndEmptyTextsJoinLikeOthers) {
    Fixture f(ScriptedEngine::Mode::Segments, {{"", 0, 10, 0.9}, {"", 10, 20, 0.9}, {"la", 20, 30, 0.9}});
    f.run(false, 1500ms);
    ASSERT_EQ(f.sink.texts.size(), 1U);
    EXPECT_EQ(f.sink.texts[0],
              R"({"kind":"partial","text":"  la","segment_id":"0b5e4f3a-9c1d-4e2f-8a7b-6c5d4e3f2a1b",)"
              R"("audio_start_ms":1699999998500,"audio_end_ms":1700000000000})");
}

// Stamps are clamped at the epoch separately. A wall time of -10 s gives a start of -15 s, and
// both become 0; a wall time of 3 s gives a start of -2 s, which becomes 0, while the end stays at
// 3000.
TEST(Inference, AnUtteranceFromBefore1970StartsAtZero) {
    Fixture f(ScriptedEngine::Mode::Segments);
    f.clock.wall = std::chrono::system_clock::time_point{-10s};
    f.run(true, 5000ms);
    EXPECT_NE(f.sink.texts.at(0).find(R"("audio_start_ms":0,"audio_end_ms":0,)"), std::string::npos)
        << f.sink.texts[0];
    Fixture late(ScriptedEngine::Mode::Segments);
    late.clock.wall = std::chrono::system_clock::time_point{3s};
    late.run(false, 5000ms);
    EXPECT_NE(late.sink.texts.at(0).find(R"("audio_start_ms":0,"audio_end_ms":3000})"), std::string::npos)
        << late.sink.texts[0];
}

TEST(Inference, AnEngineErrorIsReportedAsRecoverable) {
    Fixture f(ScriptedEngine::Mode::Error);
    f.run(true);
    f.run(false);
    ASSERT_EQ(f.sink.texts.size(), 2U);
    for (const auto& text : f.sink.texts) {
        EXPECT_EQ(
            text,
            R"({"kind":"error","code":"inference_failed","message":"whisper_full failed: out of luck","recoverable":true})");
    }
    // The second run reached the engine as well: a returned error leaves the lock usable.
    EXPECT_EQ(f.engine->calls, 2);
    EXPECT_FALSE(f.shared->is_poisoned());
}

TEST(Inference, AnEngineThatThrowsPoisonsTheLockForGood) {
    Fixture f(ScriptedEngine::Mode::Throw);
    // The exception passes through to the caller and no event is sent for that run; only the later
    // runs report the poisoned lock, partial and final alike.
    EXPECT_THROW(f.run(false), std::runtime_error);
    EXPECT_TRUE(f.shared->is_poisoned());
    EXPECT_TRUE(f.sink.events.empty());
    f.run(false);
    f.run(true);
    ASSERT_EQ(f.sink.texts.size(), 2U);
    for (const auto& text : f.sink.texts) {
        EXPECT_EQ(
            text,
            R"({"kind":"error","code":"inference_failed","message":"Whisper context lock poisoned","recoverable":false})");
    }
    EXPECT_EQ(f.engine->calls, 1);  // the engine is not touched again
}

// Takes the lock from a second thread during emit. If that thread cannot get it within 50 ms, the
// run is still holding it.
TEST(Inference, TheEventIsSentWhileTheEngineIsStillLocked) {
    struct ProbingSink : EventSink {
        SharedSpeechEngine engine;
        // Kept as a member because the future of a std::async task blocks in its destructor: a
        // local one would make emit wait for a lock that is released only after emit returns.
        std::future<void> waiter;
        bool free_during_emit = true;
        std::optional<std::string> emit(const TranscriptionEvent&) override {
            waiter = std::async(std::launch::async, [this] { auto guard = engine->lock(); });
            free_during_emit = waiter.wait_for(50ms) == std::future_status::ready;
            return std::nullopt;
        }
    } sink;
    ManualClock clock;
    sink.engine = share_engine(std::make_unique<ScriptedEngine>(clock, ScriptedEngine::Mode::Segments));
    RollingBuffer buffer(10);
    buffer.push(std::vector<float>(10, 0.0F));
    run_inference(buffer, "id", clock.mono, "en", 1, sink.engine, sink, true, clock);
    sink.waiter.get();  // the lock is free once the run has returned
    EXPECT_FALSE(sink.free_during_emit);
}

TEST(Inference, ARealFinalOverSpeechWithTheTestModelHasNoSegments) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(clip, "audio/jfk.wav");
    auto loaded = WhisperEngine::load(model);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const auto audio = testing::read_pcm16_mono_wav(clip.string());
    ASSERT_TRUE(audio.has_value());

    RollingBuffer buffer(480000);
    buffer.push(*audio);
    RecordingSink sink;
    const SystemClock clock;
    const SharedSpeechEngine engine =
        share_engine(std::make_unique<WhisperEngine>(std::move(loaded).value()));
    run_inference(buffer, new_uuid_v4(), clock.mono_now(), "en", 1, engine, sink, true, clock);
    ASSERT_EQ(sink.texts.size(), 1U);
    // `rfind` with position 0 tests for a prefix; the stamps after it come from the system clock
    // and differ on each run.
    EXPECT_EQ(sink.texts[0].rfind(
                  R"({"kind":"final","text":"","segments":[],"confidence":-0.0,"audio_start_ms":)", 0),
              0U)
        << sink.texts[0];
}

// A run given up at Stop: whisper.cpp asks the abort between its steps and the run ends at once; a partial
// then says nothing, a final reports the engine's text.
TEST(Inference, ARunGivenUpSendsNothingForAPartialAndTheErrorForAFinal) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    auto loaded = WhisperEngine::load(model);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const SharedSpeechEngine engine =
        share_engine(std::make_unique<WhisperEngine>(std::move(loaded).value()));
    RollingBuffer buffer(480000);
    buffer.push(std::vector<float>(480000, 0.0F));
    const SystemClock clock;
    // Shows that the abort was really consulted, so the partial's silence cannot come from a run
    // that never got as far as the engine.
    int asked = 0;
    const std::function<bool()> abort = [&asked] {
        ++asked;
        return true;
    };

    RecordingSink partial;
    run_inference(buffer, "id", clock.mono_now(), "en", 4, engine, partial, false, clock, abort);
    EXPECT_TRUE(partial.texts.empty());
    EXPECT_GT(asked, 0);

    RecordingSink final_run;
    // Uses the same engine again after the aborted run; the error is the recoverable one, so
    // stopping did not poison the lock.
    run_inference(buffer, "id", clock.mono_now(), "en", 4, engine, final_run, true, clock, abort);
    ASSERT_EQ(final_run.texts.size(), 1U);
    EXPECT_EQ(
        final_run.texts[0],
        R"({"kind":"error","code":"inference_failed","message":"whisper_full failed: the run was stopped",)"
        R"("recoverable":true})");
}

}  // namespace
}  // namespace versari::transcription
