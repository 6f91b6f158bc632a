/*
 * Tests a speech detector in two ways: its state machine, window gathering and logging with
 * scripted probabilities, and its results with the real model on recorded speech. In the scripted
 * tests the samples are all zero and the script alone decides how a window is judged; the
 * detector's trace then shows state, counter and decision after each window. The model tests
 * stream a clip in calls of 480 samples and compare probabilities with a whole-clip run or a fresh
 * detector. Two tests swap the logger registered under kSileroVadTarget, which the whole process
 * shares, and drop it again at the end.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "fixtures.h"
#include "transcription/logging.h"
#include "transcription/silero_vad.h"
#include "wav_fixture.h"

namespace versari::transcription {
namespace {

// Ordered comparisons with NaN are false. The tests below pin what follows: an idle detector stays
// idle on it, and a speaking one counts it as a quiet window.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Hands out scripted probabilities, one per window; an exhausted script reads as silence.
class ScriptedProbabilities : public SpeechProbabilitySource {
  public:
    // Both counters are borrowed and may be null. They live in the test because the source itself
    // moves into the detector, where the test can no longer reach it.
    explicit ScriptedProbabilities(std::deque<Result<float>> script, int* windows = nullptr,
                                   int* resets = nullptr)
        : script_(std::move(script)), windows_(windows), resets_(resets) {}

    Result<float> detect(std::span<const float> window) override {
        EXPECT_EQ(window.size(), kSileroWindow);
        if (windows_ != nullptr) {
            // Counted before the script is looked at, so windows past its end count too: a script
            // of one entry can still report 15 windows.
            ++*windows_;
        }
        if (script_.empty()) {
            return 0.0F;
        }
        // Copied before pop_front, which destroys the element that front refers to.
        Result<float> next = script_.front();
        script_.pop_front();
        return next;
    }
    // Leaves the script where it is: after a reset the next window gets the next scripted value,
    // not the first one again.
    void reset() override {
        if (resets_ != nullptr) {
            ++*resets_;
        }
    }

  private:
    std::deque<Result<float>> script_;
    int* windows_;
    int* resets_;
};

// Derived from a default config instead of written out, so the tests on defaults notice when those
// values or their conversion change.
SileroParams defaults() { return silero_params(WhisperConfigDto{}); }

// Changes the two durations only; the probability thresholds stay at their defaults.
SileroParams with_ms(std::uint32_t min_speech, std::uint32_t min_silence) {
    SileroParams p = defaults();
    p.min_speech_ms = min_speech;
    p.min_silence_ms = min_silence;
    return p;
}

SileroVad scripted(std::vector<float> ps, const SileroParams& params) {
    std::deque<Result<float>> script(ps.begin(), ps.end());
    return SileroVad(std::make_unique<ScriptedProbabilities>(std::move(script)), params);
}

// The scripted source looks at the size of a window and not at its samples, so zeros will do. 480
// samples are 30 ms at 16 kHz, less than the 512 of one window, which makes calls and windows fall
// out of step.
const std::vector<float> kWindow(kSileroWindow, 0.0F);
const std::vector<float> kFrame(480, 0.0F);

// One scripted window and what must hold after it. frames_in_state counts windows, not samples or
// calls.
struct Step {
    float p;
    const char* state;
    std::uint64_t frames_in_state;
    VadDecision decision;
};

// The detector must be scripted with the probabilities of these same steps and have no samples
// pending. Each call then completes exactly one window, and taking the trace every time leaves one
// entry to check.
void expect_steps(SileroVad& vad, const std::vector<Step>& steps) {
    vad.enable_trace();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(vad.process(kWindow), s.decision) << "window " << i << " p " << s.p;
        const auto trace = vad.take_trace();
        // Stops the helper before trace[0] is read from an empty trace. ASSERT returns from this
        // function only; the calling test goes on, marked as failed.
        ASSERT_EQ(trace.size(), 1U);
        EXPECT_EQ(trace[0].state, s.state) << "window " << i;
        EXPECT_EQ(trace[0].frames_in_state, s.frames_in_state) << "window " << i;
        EXPECT_EQ(vad.state_name(), s.state);
    }
}

// Lets one table both drive the detector and check it, so the script and the expectations cannot
// drift apart.
std::vector<float> probabilities_of(const std::vector<Step>& steps) {
    std::vector<float> ps;
    for (const Step& s : steps) {
        ps.push_back(s.p);
    }
    return ps;
}

TEST(SileroVad, WindowCountsComeFromMillisecondsRoundedUpAndAtLeastOne) {
    // A window of 512 samples lasts 32 ms at 16 kHz. So 33 ms needs 2 windows, 100 ms is 3.125
    // windows and becomes 4, and 700 ms is 21.875 and becomes 22. Zero still gives 1.
    const std::pair<std::uint32_t, std::uint64_t> cases[] = {{0, 1},  {1, 1},   {32, 1},
                                                             {33, 2}, {100, 4}, {700, 22}};
    for (const auto& [ms, windows] : cases) {
        const SileroVad vad = scripted({}, with_ms(ms, ms));
        EXPECT_EQ(vad.min_speech_frames(), windows) << ms;
        EXPECT_EQ(vad.min_silence_frames(), windows) << ms;
    }
}

TEST(SileroVad, DefaultsConfirmSpeechOnTheFourthWindowAndReturnToIdleOnADip) {
    const VadDecision S = VadDecision::Speech, Q = VadDecision::Silence;
    // Starting takes a higher probability than going on: 0.54 leaves the detector idle and 0.55
    // starts it, but once started 0.35 is enough. The 0.20 throws away the first attempt, so the
    // count begins again at 1 with 0.60 and reaches 4 three windows later. While speaking, the
    // counter stays at 4.
    const std::vector<Step> steps = {
        {0.54F, "idle", 0, Q},           {0.55F, "speaking_maybe", 1, Q}, {0.20F, "idle", 0, Q},
        {0.60F, "speaking_maybe", 1, Q}, {0.35F, "speaking_maybe", 2, Q}, {0.40F, "speaking_maybe", 3, Q},
        {0.35F, "speaking", 4, S},       {0.36F, "speaking", 4, S},       {kNaN, "trailing_silence", 1, S},
    };
    SileroVad vad = scripted(probabilities_of(steps), defaults());
    expect_steps(vad, steps);
}

TEST(SileroVad, TwentyTwoQuietWindowsEndSpeechOnceAndOneLoudWindowRestartsTheCount) {
    std::vector<Step> steps;  // speaking after 4 windows
    for (std::size_t i = 0; i < 4; ++i) {
        // The count runs on from speaking_maybe into speaking: the fourth window changes the state
        // and still reads 4.
        steps.push_back({0.9F, i < 3 ? "speaking_maybe" : "speaking", i + 1,
                         i < 3 ? VadDecision::Silence : VadDecision::Speech});
    }
    for (std::uint64_t i = 1; i <= 10; ++i) {
        steps.push_back({0.1F, "trailing_silence", i, VadDecision::Speech});
    }
    // Coming back from trailing_silence sets the counter to 0, unlike the first entry into
    // speaking, which shows 4. The ten quiet windows before it are forgotten; if they still
    // counted, speech would end after 12 more instead of 22.
    steps.push_back({0.35F, "speaking", 0, VadDecision::Speech});
    for (std::uint64_t i = 1; i <= 21; ++i) {
        steps.push_back({0.34F, "trailing_silence", i, VadDecision::Speech});
    }
    // The 22nd quiet window in a row, 700 ms rounded up. SpeechEnd belongs to this window alone;
    // the next one is plain Silence.
    steps.push_back({0.34F, "idle", 0, VadDecision::SpeechEnd});
    steps.push_back({0.34F, "idle", 0, VadDecision::Silence});
    SileroVad vad = scripted(probabilities_of(steps), defaults());
    expect_steps(vad, steps);
}

TEST(SileroVad, OneWindowSettingsSkipTheConfirmingStates) {
    for (const std::uint32_t ms : {0U, 32U}) {
        // 0 ms and 32 ms both come to one window, so 0.55 leads straight to speaking and 0.34
        // straight back to idle. The 0.35 between them shows that the lower threshold for going on
        // applies here too.
        SileroVad vad = scripted({0.55F, 0.35F, 0.34F}, with_ms(ms, ms));
        EXPECT_EQ(vad.process(kWindow), VadDecision::Speech) << ms;
        EXPECT_EQ(vad.state_name(), "speaking");
        EXPECT_EQ(vad.process(kWindow), VadDecision::Speech);
        EXPECT_EQ(vad.process(kWindow), VadDecision::SpeechEnd);
        EXPECT_EQ(vad.state_name(), "idle");
    }
    SileroVad nan = scripted({kNaN, kNaN}, with_ms(0, 0));
    EXPECT_EQ(nan.process(kWindow), VadDecision::Silence);
    EXPECT_EQ(nan.state_name(), "idle");
    // Tested with isnan because NaN is not equal to itself. The value is kept as the last
    // probability although it changed no state.
    EXPECT_TRUE(std::isnan(*nan.last_probability()));
}

TEST(SileroVad, FramesAreGatheredIntoWindowsAcrossCalls) {
    int windows = 0;
    SileroVad vad(std::make_unique<ScriptedProbabilities>(std::deque<Result<float>>{0.7F}, &windows),
                  defaults());
    EXPECT_EQ(vad.process(kFrame), VadDecision::Silence);  // 480 < 512: no window yet
    EXPECT_FALSE(vad.last_probability().has_value());
    EXPECT_EQ(windows, 0);
    // 960 samples make one window and leave 448 for later. Its 0.7 only begins speaking_maybe,
    // since the defaults want four windows, so the decision is still Silence.
    EXPECT_EQ(vad.process(kFrame), VadDecision::Silence);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(vad.last_probability(), 0.7F);
    for (int call = 3; call <= 16; ++call) {
        vad.process(kFrame);
    }
    EXPECT_EQ(windows, 15);  // 16 × 480 = 15 × 512
}

TEST(SileroVad, SpeechEndIsReportedOnceEvenWhenTheNextCallCompletesNoWindow) {
    // With one-window settings, windows 1-14 are speech and window 15 ends it; the 16th call of 480
    // samples completes window 15 and leaves nothing pending.
    std::vector<float> ps(14, 0.9F);
    ps.push_back(0.0F);
    SileroVad vad = scripted(ps, with_ms(0, 0));
    for (int call = 1; call <= 15; ++call) {
        // The first call completes no window; each of the calls 2 to 15 completes one. After 15
        // calls 7200 samples have come in: 14 windows and 32 samples over.
        EXPECT_EQ(vad.process(kFrame), call == 1 ? VadDecision::Silence : VadDecision::Speech) << call;
    }
    EXPECT_EQ(vad.process(kFrame), VadDecision::SpeechEnd);
    // These 480 samples fill no window, so there is no new decision to report, and the earlier
    // SpeechEnd must not come back as the current one.
    EXPECT_EQ(vad.process(kFrame), VadDecision::Silence);
}

TEST(SileroVad, WindowsAfterASpeechEndWaitForTheNextCall) {
    int windows = 0;
    SileroVad vad(
        std::make_unique<ScriptedProbabilities>(std::deque<Result<float>>{0.9F, 0.0F, 0.9F}, &windows),
        with_ms(0, 0));
    // The call stops at the second window, which ends the speech. Had it gone on, the Speech of
    // the third window would have replaced the SpeechEnd and the caller would never have seen it.
    EXPECT_EQ(vad.process(std::vector<float>(3 * kSileroWindow, 0.0F)), VadDecision::SpeechEnd);
    EXPECT_EQ(windows, 2);
    // An empty call adds no samples but still works off the window held back before.
    EXPECT_EQ(vad.process({}), VadDecision::Speech);
    EXPECT_EQ(windows, 3);
}

TEST(SileroVad, AFailedWindowHoldsTheStateAndIsLogged) {
    std::ostringstream log;
    auto logger = std::make_shared<spdlog::logger>(kSileroVadTarget,
                                                   std::make_shared<spdlog::sinks::ostream_sink_st>(log));
    // Level and message only, without time or thread, so the log can be compared as exact text.
    logger->set_pattern("%l %v");
    // register_logger throws when the name is already taken, so an existing logger has to go
    // first.
    spdlog::drop(kSileroVadTarget);
    spdlog::register_logger(logger);

    SileroVad vad(
        std::make_unique<ScriptedProbabilities>(std::deque<Result<float>>{0.9F, fail("boom"), 0.9F}),
        with_ms(100, 700));
    vad.enable_trace();
    vad.process(kWindow);
    vad.process(kWindow);
    // The failure counts neither as speech nor as silence: state, counter and last probability
    // stay as the first window left them. The third window therefore raises the counter from 1 to
    // 2.
    EXPECT_EQ(vad.state_name(), "speaking_maybe");
    EXPECT_EQ(vad.last_probability(), 0.9F);
    vad.process(kWindow);
    const auto trace = vad.take_trace();
    ASSERT_EQ(trace.size(), 2U);  // the failed window left no entry
    EXPECT_EQ(trace[1].frames_in_state, 2U);
    EXPECT_EQ(log.str(), "warning [silero_vad] detect_speech failed; holding state: boom\n");
    // The sink holds a reference to the local stream. Left in the registry, the logger would write
    // to a destroyed object in later tests.
    spdlog::drop(kSileroVadTarget);
}

TEST(SileroVad, ResetReturnsToTheStateAfterConstructionButKeepsTheTrace) {
    int resets = 0;
    SileroVad vad(
        std::make_unique<ScriptedProbabilities>(std::deque<Result<float>>{0.9F, 0.9F}, nullptr, &resets),
        with_ms(0, 700));
    vad.enable_trace();
    vad.process(kWindow);
    vad.process(std::vector<float>(100, 0.0F));  // pending remainder
    EXPECT_EQ(vad.state_name(), "speaking");
    vad.reset();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(vad.state_name(), "idle");
    EXPECT_FALSE(vad.last_probability().has_value());
    EXPECT_EQ(vad.process(kFrame), VadDecision::Silence);  // the 100 samples were dropped: 480 < 512
    // The one entry comes from the window before the reset. The 480 samples after it completed no
    // window and added nothing.
    EXPECT_EQ(vad.take_trace().size(), 1U);
}

TEST(SileroVad, TraceRunsOnlyOnceEnabledAndTakingItStartsANewOne) {
    SileroVad vad = scripted({0.1F, 0.2F, 0.3F, 0.4F}, defaults());
    vad.process(kWindow);
    EXPECT_TRUE(vad.take_trace().empty());
    vad.process(kWindow);
    // Taking the trace does not switch it on: a window processed after the first take is still not
    // recorded.
    EXPECT_TRUE(vad.take_trace().empty());
    vad.enable_trace();
    vad.process(kWindow);
    const auto first = vad.take_trace();
    ASSERT_EQ(first.size(), 1U);
    // 0.3 is the third scripted value, so the two windows before enable_trace were processed
    // without being recorded.
    EXPECT_EQ(first[0], (VadTraceEntry{"idle", 0, 0.3F, VadDecision::Silence}));
    vad.process(kWindow);
    vad.enable_trace();  // empties
    EXPECT_TRUE(vad.take_trace().empty());
}

TEST(WhisperLogForwarding, WarningsAndErrorsAreLoggedWithTheTagAndDebugAndInfoAreDropped) {
    std::ostringstream log;
    auto logger = std::make_shared<spdlog::logger>(kSileroVadTarget,
                                                   std::make_shared<spdlog::sinks::ostream_sink_st>(log));
    logger->set_pattern("%l %v");
    spdlog::drop(kSileroVadTarget);
    spdlog::register_logger(logger);

    // Levels 0, 3, 4 and 5 all come out as warnings, with trailing spaces and newlines cut off;
    // levels 1 and 2 leave no line.
    forward_whisper_log(3, "x\n");
    forward_whisper_log(2, "info line\n");
    forward_whisper_log(1, "debug line\n");
    forward_whisper_log(4, "bad thing  \n");
    forward_whisper_log(5, "continued");
    forward_whisper_log(0, "plain");
    // A null text and bytes that are not valid UTF-8 are dropped even at a level that is otherwise
    // logged.
    forward_whisper_log(3, nullptr);
    forward_whisper_log(3, "\xFF\xFE");
    EXPECT_EQ(log.str(),
              "warning [whisper] x\n"
              "warning [whisper] bad thing\n"
              "warning [whisper] continued\n"
              "warning [whisper] plain\n");
    spdlog::drop(kSileroVadTarget);
}

// The real Silero model on real speech.

std::vector<float> jfk() {
    auto samples = testing::read_pcm16_mono_wav(testing::fixture("audio/jfk.wav").string());
    // ASSERT needs a void function, so a failed read is recorded here and an empty clip returned.
    EXPECT_TRUE(samples.has_value());
    return samples.value_or(std::vector<float>{});
}

// One thread: the results do not depend on it, and a loaded test machine runs it much faster.
std::unique_ptr<SileroVad> single_threaded(const std::filesystem::path& model) {
    auto loaded = SileroModel::load(model, 1);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    // Callers must check for null before use; the failure itself is already recorded above.
    if (!loaded) {
        return nullptr;
    }
    return std::make_unique<SileroVad>(std::move(loaded).value(), silero_params(WhisperConfigDto{}));
}

// Enabling the trace empties it, so a detector used before yields the probabilities of this pass
// alone. They come from the trace because some calls complete no window. A tail shorter than 480
// samples is not fed.
std::vector<float> streamed_probabilities(SileroVad& vad, std::span<const float> audio) {
    vad.enable_trace();
    for (std::size_t at = 0; at + 480 <= audio.size(); at += 480) {
        vad.process(audio.subspan(at, 480));
    }
    std::vector<float> ps;
    for (const VadTraceEntry& entry : vad.take_trace()) {
        ps.push_back(entry.probability);
    }
    return ps;
}

// Compares only the length both have in common, so callers assert equal sizes first.
float max_difference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0F;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

TEST(SileroVadModel, FrameByFrameDetectionMatchesOneWholeClipCall) {
    VERSARI_REQUIRE_FIXTURE(model, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(clip, "audio/jfk.wav");
    const std::vector<float> audio = jfk();

    const auto vad = single_threaded(model);
    ASSERT_NE(vad, nullptr);
    const std::vector<float> streamed = streamed_probabilities(*vad, audio);

    auto whole_model = SileroModel::load(model, 1);
    ASSERT_TRUE(whole_model.ok()) << whole_model.error();
    // Rounded down to whole calls first, because the streamed run never sees the tail. With 1100
    // samples the stream gets 960, which is 1 window, while 1100 / 512 would give 2.
    const std::size_t whole_windows = (audio.size() / 480 * 480) / kSileroWindow;
    auto whole = (*whole_model)->probabilities(std::span(audio).first(whole_windows * kSileroWindow));
    ASSERT_TRUE(whole.ok()) << whole.error();

    ASSERT_EQ(streamed.size(), whole_windows);
    ASSERT_EQ(whole->size(), whole_windows);
    EXPECT_LE(max_difference(streamed, whole.value()), 1e-4F);

    // Two runs could agree on useless values, so the share of speech windows must also suit a clip
    // with both speech and pauses.
    const auto speech = std::count_if(streamed.begin(), streamed.end(), [](float p) { return p >= 0.5F; });
    const double share = static_cast<double>(speech) / static_cast<double>(streamed.size());
    EXPECT_GE(share, 0.5);
    EXPECT_LE(share, 0.8);
}

TEST(SileroVadModel, AfterResetTheDetectorHearsLikeAFreshOne) {
    VERSARI_REQUIRE_FIXTURE(model, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(clip, "audio/jfk.wav");
    const std::vector<float> audio = jfk();
    const auto head = std::span(audio).first(16000 * 3);

    const auto fresh = single_threaded(model);
    ASSERT_NE(fresh, nullptr);
    const std::vector<float> expected = streamed_probabilities(*fresh, head);

    const auto used = single_threaded(model);
    ASSERT_NE(used, nullptr);
    // Three seconds are 48000 samples: 93 windows and 384 samples left pending. Both that
    // remainder and what the model remembers of this other passage would shift the next results if
    // reset kept them.
    streamed_probabilities(*used, std::span(audio).subspan(16000 * 4, 16000 * 3));
    used->reset();
    EXPECT_EQ(used->state_name(), "idle");
    const std::vector<float> again = streamed_probabilities(*used, head);

    ASSERT_EQ(again.size(), expected.size());
    EXPECT_LE(max_difference(again, expected), 1e-4F);
}

TEST(SileroVadModel, TheDetectorOfTheLiveLoopLoadsAndHearsSpeech) {
    VERSARI_REQUIRE_FIXTURE(model, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(clip, "audio/jfk.wav");
    const std::vector<float> audio = jfk();
    auto vad = SileroVad::create(model, silero_params(WhisperConfigDto{}));
    ASSERT_TRUE(vad.ok()) << vad.error();
    // The clip's first word starts within its first second and a half.
    bool heard = false;
    // 24000 samples are 1.5 seconds, or 50 calls. The loop stops at the first Speech, since a
    // later call could report something else.
    for (std::size_t at = 0; at + 480 <= 24000 && !heard; at += 480) {
        heard = (*vad)->process(std::span(audio).subspan(at, 480)) == VadDecision::Speech;
    }
    EXPECT_TRUE(heard);
    EXPECT_TRUE((*vad)->last_probability().has_value());
}

TEST(SileroVadModel, FilesOfTheWrongKindAreRefusedWithoutStoppingTheProcess) {
    VERSARI_REQUIRE_FIXTURE(speech_model, "models/for-tests-ggml-tiny.en.bin");
    // The process id keeps test processes that run at the same time from sharing the file.
    const auto text_file = std::filesystem::temp_directory_path() /
                           (std::to_string(::getpid()) + "-versari-silero-not-a-model.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(text_file) << "hello, I am not a model\n";

    const std::filesystem::path cases[] = {speech_model, text_file, "/nonexistent/ggml-silero-v5.1.2.bin",
                                           std::filesystem::temp_directory_path()};
    for (const auto& path : cases) {
        auto vad = SileroVad::create(path, silero_params(WhisperConfigDto{}));
        ASSERT_FALSE(vad.ok()) << path;
        // rfind from position 0 can only match at the start, so this checks the prefix and leaves
        // the reason after it open.
        EXPECT_EQ(vad.error().rfind("Failed to load Silero VAD model '" + path.string() + "': ", 0), 0U)
            << vad.error();
    }
    std::filesystem::remove(text_file);
}

}  // namespace
}  // namespace versari::transcription
