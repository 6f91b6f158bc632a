#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "log_capture.h"
#include "pipeline_doubles.h"
#include "transcription/pipeline.h"

namespace {

using namespace versari::transcription;
using versari::testing::CountingEngine;
using versari::testing::RecordingSink;
using versari::testing::SteppedClock;
using namespace std::chrono_literals;
using versari::testing::LogCapture;

constexpr std::size_t kFrame = 480;

// Decisions in order, one per 30 ms frame; the clock moves one frame per decision.
class ScriptedVad final : public Vad {
  public:
    ScriptedVad(std::vector<VadDecision> script, SteppedClock& clock, std::string name, int& resets)
        : script_(std::move(script)), clock_(clock), name_(std::move(name)), resets_(resets) {}

    VadDecision process(std::span<const float>) override {
        clock_.advance(30ms);
        return next_ < script_.size() ? script_[next_++] : VadDecision::Silence;
    }
    void reset() override { ++resets_; }
    std::string_view name() const override { return name_; }
    std::optional<float> last_probability() const override {
        return name_ == "silero" ? std::optional<float>(0.75F) : std::nullopt;
    }
    std::string_view state_name() const override { return "speaking"; }
    void enable_trace() override {}
    std::vector<VadTraceEntry> take_trace() override { return {}; }

  private:
    std::vector<VadDecision> script_;
    std::size_t next_ = 0;
    SteppedClock& clock_;
    std::string name_;
    int& resets_;
};

struct Script {
    std::vector<VadDecision> decisions;
    Script& speech(std::size_t n) { return add(VadDecision::Speech, n); }
    Script& silence(std::size_t n) { return add(VadDecision::Silence, n); }
    Script& end() { return add(VadDecision::SpeechEnd, 1); }
    Script& add(VadDecision d, std::size_t n) {
        decisions.insert(decisions.end(), n, d);
        return *this;
    }
};

// A config that keeps partials out of the way unless a test asks for them.
WhisperConfigDto quiet_config() {
    WhisperConfigDto config;
    config.partial_emit_interval_ms = 4'000'000'000U;
    return config;
}

struct Drive {
    WhisperConfigDto config = quiet_config();
    // With a script, a scripted detector under this name; without one, the loop chooses its own and
    // `loud` says which frames carry a tone.
    std::optional<Script> script;
    std::string detector = "energy";
    std::vector<bool> loud;
    std::size_t extra_frames = 0;
    std::optional<std::filesystem::path> silero_model_path;
    std::chrono::milliseconds engine_run_time{0};
    bool engine_throws = false;
    std::size_t ring_capacity = SampleRing::kCapacity;
    std::size_t pushed_before_start = 0;
};

struct Outcome {
    std::vector<std::string> lines;
    std::vector<TranscriptionEvent> events;
    std::vector<std::chrono::steady_clock::time_point> runs;
    int resets = 0;
};

// Runs the loop on this thread: every stop check feeds the next four frames, and the stop fires once the
// whole script has been heard.
Outcome drive(Drive d) {
    SteppedClock clock;
    auto sink = std::make_shared<RecordingSink>();
    auto engine_owner = std::make_unique<CountingEngine>(&clock, d.engine_run_time, d.engine_throws);
    CountingEngine* engine = engine_owner.get();
    SharedSpeechEngine shared = share_engine(std::move(engine_owner));
    Outcome outcome;

    const std::size_t frames = (d.script ? d.script->decisions.size() : d.loud.size()) + d.extra_frames;
    auto [writer, reader] = SampleRing::create(d.ring_capacity);
    if (d.pushed_before_start > 0) writer.push(std::vector<float>(d.pushed_before_start, 0.0F));

    std::size_t fed = 0;
    PipelineInputs inputs{std::move(reader), 16'000, d.config, shared, d.silero_model_path, sink, {}};
    inputs.stop_requested = [&]() {
        if (fed >= frames) {
            sink->note("STOP");
            return true;
        }
        for (int i = 0; i < 4 && fed < frames; ++i, ++fed) {
            const bool tone = !d.script && fed < d.loud.size() && d.loud[fed];
            std::vector<float> frame(kFrame, 0.0F);
            if (tone) {
                for (std::size_t s = 0; s < kFrame; ++s) frame[s] = (s % 2 == 0) ? 0.3F : -0.3F;
            }
            writer.push(frame);
            if (!d.script) clock.advance(30ms);
        }
        return false;
    };
    PipelineSeams seams;
    seams.clock = &clock;
    if (d.script)
        seams.detector =
            std::make_unique<ScriptedVad>(d.script->decisions, clock, d.detector, outcome.resets);

    run_pipeline(std::move(inputs), std::move(seams));
    outcome.lines = sink->lines();
    outcome.events = sink->events();
    outcome.runs = engine->run_starts();
    return outcome;
}

using Lines = std::vector<std::string>;

std::string n(std::size_t frames) { return "final n=" + std::to_string(frames * kFrame); }

TEST(Pipeline, UtteranceEndsHeldOrFinal) {
    // Energy: no pre-roll, so the starting frame is not kept; 50 frames in the buffer are 24,000 samples.
    Drive held;
    held.script = Script{}.speech(50).end();
    EXPECT_EQ(drive(held).lines, (Lines{"speech_start", "speech_end", "STOP", n(49)}));

    Drive final;
    final.script = Script{}.speech(51).end();
    EXPECT_EQ(drive(final).lines, (Lines{"speech_start", "speech_end", n(50), "STOP"}));
}

TEST(Pipeline, HeldUtteranceResumesOrExpires) {
    // Resumed within 2 s: one utterance, two starts; the pause and the resuming frame are not kept.
    Drive resumed;
    resumed.script = Script{}.speech(41).end().silence(10).speech(21).end();
    EXPECT_EQ(drive(resumed).lines,
              (Lines{"speech_start", "speech_end", "speech_start", "speech_end", n(60), "STOP"}));

    // Expired after 2 s of silence: final only with at least 8,000 samples of speech frames.
    const struct {
        std::size_t speech_frames;
        Lines lines;
    } cases[] = {
        {16, {"speech_start", "speech_end", "STOP"}},         // 7,680 speech samples
        {17, {"speech_start", "speech_end", n(16), "STOP"}},  // 8,160
    };
    for (const auto& c : cases) {
        Drive d;
        d.script = Script{}.speech(c.speech_frames).end().silence(68);
        EXPECT_EQ(drive(d).lines, c.lines) << c.speech_frames;
    }
}

TEST(Pipeline, ForcedCutAfterThirtySecondsStartsANewUtterance) {
    Drive d;
    d.config.partial_emit_interval_ms = 12'000;
    d.script = Script{}.speech(1300);
    const Outcome out = drive(d);
    std::vector<std::string> ids;
    for (const auto& event : out.events) {
        if (const auto* partial = std::get_if<PartialEvent>(&event)) ids.push_back(partial->segment_id);
    }
    const auto cut = std::ranges::find(out.lines, n(1000));
    ASSERT_NE(cut, out.lines.end());
    EXPECT_EQ(out.resets, 1);
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "speech_start"), 2);
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(out.lines.back(), n(298));  // the stop flushes the second utterance
}

TEST(Pipeline, PartialsAreSpacedByIntervalAndRunTime) {
    Drive d;
    d.config.partial_emit_interval_ms = 500;
    d.engine_run_time = 700ms;
    d.script = Script{}.speech(200);
    const Outcome out = drive(d);
    ASSERT_GE(out.runs.size(), 3U);
    for (std::size_t i = 1; i + 1 < out.runs.size(); ++i) {
        // 700 ms of run, then at least 700 + 200 ms before the next, to the next 30 ms frame.
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(out.runs[i] - out.runs[i - 1]);
        EXPECT_GE(gap.count(), 1600);
        EXPECT_LT(gap.count(), 1630);
    }
    EXPECT_TRUE(out.lines[1].starts_with("partial n=24000")) << out.lines[1];
}

TEST(Pipeline, StopFlushesWhatHoldsEnoughSpeech) {
    const struct {
        Script script;
        Lines lines;
    } cases[] = {
        {Script{}.speech(60), {"speech_start", "STOP", n(59)}},  // open, long enough
        // Open and short, but with a phrase's worth of speech: kept (it used to vanish at stop).
        {Script{}.speech(20), {"speech_start", "STOP", n(19)}},
        {Script{}.speech(16), {"speech_start", "STOP"}},  // open, under 8,000 speech samples
        {Script{}.speech(20).end().silence(5), {"speech_start", "speech_end", "STOP", n(19)}},  // held
        {Script{}.speech(10).end().silence(5), {"speech_start", "speech_end", "STOP"}},
    };
    for (const auto& c : cases) {
        Drive d;
        d.script = c.script;
        EXPECT_EQ(drive(d).lines, c.lines);
    }
}

TEST(Pipeline, SileroWithoutModelFallsBackToEnergyButKeepsItsRolls) {
    // 20 loud frames between quiet ones; the energy detector ends speech after 10 quiet frames (300 ms).
    std::vector<bool> loud(30, false);
    loud.insert(loud.end(), 60, true);
    loud.insert(loud.end(), 40, false);

    Drive energy;
    energy.config.silence_threshold_ms = 300;
    energy.loud = loud;
    const Outcome plain = drive(energy);

    Drive silero = energy;
    silero.config.vad_engine = "silero";
    LogCapture log("%l %v");
    const Outcome rolled = drive(silero);
    EXPECT_NE(log.text().find("warning [pipeline] vadEngine='silero' but no Silero model file is available; "
                              "falling back to EnergyVad."),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("info [pipeline] VAD engine: EnergyVad (silence_threshold_ms=300)"),
              std::string::npos);

    const auto samples = [](const Outcome& o) -> long {
        for (const std::string& line : o.lines) {
            if (line.starts_with("final n=")) return std::stol(line.substr(8));
        }
        return -1;
    };
    ASSERT_GT(samples(plain), 0) << ::testing::PrintToString(plain.lines);
    // 400 ms of pre-roll and 7 frames of post-roll around the same speech.
    EXPECT_EQ(samples(rolled) - samples(plain), 6'400 + 7 * 480) << ::testing::PrintToString(rolled.lines);
    for (const auto& event : rolled.events) {
        if (const auto* vad = std::get_if<VadEvent>(&event)) {
            EXPECT_EQ(vad->vad_engine, "energy");
        }
    }
}

TEST(Pipeline, DiagnosticsOnlyFromSileroWithTheOverlay) {
    const auto diagnostics = [](const std::string& detector, bool overlay) {
        Drive d;
        d.config.debug_overlay = overlay;
        d.detector = detector;
        d.script = Script{}.silence(100);  // 3 s
        const Outcome out = drive(d);
        return std::count(out.lines.begin(), out.lines.end(), "diagnostic");
    };
    EXPECT_EQ(diagnostics("silero", true), 2);  // at 1.02 s and 2.04 s, then the script ends at 3.0 s
    EXPECT_EQ(diagnostics("silero", false), 0);
    EXPECT_EQ(diagnostics("energy", true), 0);
}

TEST(Pipeline, TheInputLevelComesTenTimesASecondAndFollowsTheSound) {
    Drive d;
    // 1.2 s of a tone at 0.3 between two stretches of silence.
    d.loud = std::vector<bool>(20, false);
    d.loud.resize(60, true);
    d.loud.resize(100, false);
    const Outcome out = drive(d);
    std::vector<float> levels;
    for (const auto& event : out.events) {
        if (const auto* level = std::get_if<InputLevelEvent>(&event)) levels.push_back(level->level);
    }
    // 100 frames of 30 ms: one level every fourth frame (120 ms), none in between.
    ASSERT_EQ(levels.size(), 25U) << ::testing::PrintToString(levels);
    EXPECT_EQ(levels.front(), 0.0F);
    EXPECT_NEAR(*std::max_element(levels.begin(), levels.end()), 0.3F, 1e-4);
    EXPECT_EQ(levels.back(), 0.0F);
}

TEST(Pipeline, RingOverflowIsReportedOnce) {
    LogCapture log("%l %v");
    Drive d;
    d.script = Script{}.silence(4);
    d.ring_capacity = 2000;
    d.pushed_before_start = 5000;
    drive(d);
    // 3,000 over before the start, then the first four frames find the ring still full.
    EXPECT_EQ(log.text(), "warning [pipeline] capture ring full; 4920 samples dropped\n");
}

TEST(Pipeline, AThrowingEngineEndsTheLoop) {
    Drive d;
    d.engine_throws = true;
    d.script = Script{}.speech(60).end();
    EXPECT_THROW(drive(d), std::runtime_error);
}

}  // namespace
