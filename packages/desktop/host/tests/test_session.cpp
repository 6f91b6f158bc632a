/*
 * Drives the live transcription commands (initialize, start, stop, dispose, status and shutdown)
 * against one shared TranscriptionState, with fakes for the microphone, the engine and the event
 * sink. Initialize builds the session, start opens the input and spawns a drain loop, the loop
 * feeds speech to the engine and its events reach the sink as lines, and stop waits for the loop
 * and reports ready. The tests check those lines and the error texts, then turn to races:
 * overlapping commands, and an exit during a start or a model load. Tests change the services
 * between calls, since each command receives them anew.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "fixtures.h"
#include "log_capture.h"
#include "pipeline_doubles.h"
#include "transcription/file_audio_input.h"
#include "transcription/session.h"

namespace {

namespace fs = std::filesystem;
using namespace versari::transcription;
using versari::testing::CountingEngine;
using versari::testing::RecordingSink;
using versari::testing::ThreadDrainTask;
using namespace std::chrono_literals;
using versari::testing::LogCapture;
using Lines = std::vector<std::string>;

// A 440 Hz tone: loud enough for the energy detector at any rate.
AudioClip tone(double seconds, std::uint32_t rate, std::uint16_t channels) {
    AudioClip clip = silence_clip(seconds, rate, channels);
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        // The integer division turns the sample index into a frame index, so the channels of one
        // frame get the same value: in stereo, samples 96 and 97 both belong to frame 48, 1 ms
        // into a 48 kHz clip.
        clip.samples[i] = 0.3F * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 *
                                                             static_cast<double>(i / channels) / rate));
    }
    return clip;
}

// Runs `body` with a deadline, so a deadlock fails the test instead of hanging the suite.
template <class F>
void within(std::chrono::seconds limit, F body) {
    auto done = std::async(std::launch::async, std::move(body));
    ASSERT_EQ(done.wait_for(limit), std::future_status::ready)
        << "no answer within " << limit.count() << " s";
    // Rethrows on the test's thread what the body threw. A failed ASSERT inside the body is
    // different: it leaves just the body, and the test goes on after this call.
    done.get();
}

// Polls every 5 ms and returns as soon as the condition holds, so the long default limit costs
// time only on failure. The condition is tried before the deadline is looked at, so it is tested
// at least once even with a limit of zero.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 300s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A data folder with a model file the fake engine pretends to load, a microphone playing `clip`, and
// every event recorded.
class Live : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // processes out of each other's folders.
        root_ = fs::temp_directory_path() / ("versari-live-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "data" / "models");
        // Initialize looks for the file "ggml-" + model_size + ".bin", so this name belongs to the
        // size "test" that config() sets.
        std::ofstream(root_ / "data" / "models" / "ggml-test.bin") << "x";
        services_.folders.app_data_dir = [this] { return root_ / "data"; };
        // No resource folder by default, so a test finds a shipped model only when it replaces
        // this function.
        services_.folders.resource = [](const fs::path&) { return std::optional<fs::path>(); };
        services_.events = sink_;
        services_.spawn_drain = [](std::function<void()> loop) {
            return std::make_unique<ThreadDrainTask>(std::move(loop));
        };
        // Calls make_engine at load time, not now, so a test can swap the engine after the set-up
        // and the next init() picks it up.
        services_.load_engine = [this](const fs::path&, const std::optional<std::string>&) {
            return Result<std::unique_ptr<SpeechEngine>>(make_engine());
        };
        // Answers for one variable and reports the others as unset, so the environment of the
        // machine does not reach the commands through this service.
        services_.getenv = [this](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "VERSARI_DISABLE_SILERO") return disable_silero_;
            return std::nullopt;
        };
        use_clip(silence_clip(1.0, 48'000, 2), 4.0);
    }
    void TearDown() override {
        // Ends the loops still running before their data folder is deleted and before the sink and
        // the input are destroyed.
        state_.reset();
        fs::remove_all(root_);
    }

    // Replaces the microphone for the next start, so it has to be called before start(). Pace 1
    // plays in real time and 4 four times as fast; without silence_after no silence follows the
    // clip to end an open phrase.
    void use_clip(AudioClip clip, double pace, bool silence_after = true) {
        FileAudioOptions options;
        options.clip = std::move(clip);
        options.pace = pace;
        options.silence_after = silence_after;
        // A busy test machine must not change what the detector hears.
        options.wait_when_full = true;
        input_ = std::make_shared<FileAudioInput>(std::move(options));
        services_.audio_input = input_;
    }

    static WhisperConfigDto config() {
        WhisperConfigDto c;
        c.model_size = "test";
        return c;
    }

    // Like the three commands below, returns nothing on success and the error text otherwise.
    std::optional<std::string> init(WhisperConfigDto c = config()) {
        return whisper_initialize(*state_, services_, std::move(c));
    }
    std::optional<std::string> start() { return whisper_start(*state_, services_); }
    std::optional<std::string> stop() { return whisper_stop(*state_, services_); }
    std::optional<std::string> dispose() { return whisper_dispose(*state_); }

    // Copies the status out under the session lock; nothing means there is no session. The call
    // blocks while a command holds that lock.
    std::optional<PipelineStatus> status() {
        auto guard = state_->session.lock();
        if (!guard->has_value()) return std::nullopt;
        return (*guard)->status;
    }
    Lines lines() const { return sink_->lines(); }

    // The third argument makes the engine fail in its run; the last is the text it recognises,
    // which shows up as the line "final hello there".
    std::function<std::unique_ptr<SpeechEngine>()> make_engine = [] {
        return std::make_unique<CountingEngine>(nullptr, 0ms, false, "hello there");
    };
    std::optional<std::string> disable_silero_;
    fs::path root_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::shared_ptr<FileAudioInput> input_;
    LiveServices services_;
    // Members are destroyed in reverse order, so being last puts the state ahead of the services
    // and the sink that its loops work with.
    std::unique_ptr<TranscriptionState> state_ = std::make_unique<TranscriptionState>();
};

TEST_F(Live, CommandsFollowTheStateTable) {
    EXPECT_EQ(start(), "Whisper not initialized. Call whisper_initialize first.");
    EXPECT_EQ(stop(), std::nullopt);  // no session: still "ready"
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(dispose(), std::nullopt);
    // Each stop without a session still reports "ready"; the dispose adds no line.
    EXPECT_EQ(lines(), (Lines{"ready", "ready"}));

    EXPECT_EQ(init(), std::nullopt);
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(start(), "Cannot start from state Listening");
    EXPECT_EQ(status(), PipelineStatus::Listening);
    EXPECT_EQ(input_->streams_started(), 1);  // the first capture keeps running
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(status(), PipelineStatus::Ready);
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(dispose(), std::nullopt);  // while listening: no "ready"
    EXPECT_EQ(status(), std::nullopt);
    EXPECT_EQ(start(), "Whisper not initialized. Call whisper_initialize first.");
    // After the first two lines: init gives "ready", start "listening", the refused second start
    // nothing, the two stops "ready" each, the last start "listening", and the dispose nothing.
    EXPECT_EQ(lines(), (Lines{"ready", "ready", "ready", "listening", "ready", "ready", "listening"}));
}

TEST_F(Live, InitializeRefusesBeforeTouchingTheSession) {
    ASSERT_EQ(init(), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);

    // Both missing features must appear in the one message, not just the first one found.
    services_.cpu_probe = [](std::string_view f) { return f != "AVX2" && f != "FMA"; };
    EXPECT_EQ(
        init(),
        "Voice transcription needs a processor with AVX2 (most made since 2013); this one lacks AVX2, FMA.");
    // Put back so that the refusals below come from their own cause and not from the processor.
    services_.cpu_probe = host_cpu_probe();

    WhisperConfigDto bad = config();
    bad.model_size = "../x";
    EXPECT_EQ(init(bad), "'ggml-../x.bin' is not a model file name");
    bad.model_size = "tiny";
    // rfind with position 0 is a prefix test. A successful init would turn into an empty string,
    // which lacks the prefix, so it fails the check as well.
    EXPECT_EQ(init(bad).value_or("").rfind("Model file not found: ", 0), 0U);
    bad = config();
    bad.threads = 0;
    EXPECT_EQ(init(bad).value_or("").rfind("Invalid transcription setting: ", 0), 0U);
    make_engine = [] { return nullptr; };
    services_.load_engine = [](const fs::path&, const std::optional<std::string>&) {
        return Result<std::unique_ptr<SpeechEngine>>(fail("Failed to load whisper model 'x': bad"));
    };
    EXPECT_EQ(init(), "Failed to load whisper model 'x': bad");

    // The listening session carries on.
    EXPECT_EQ(status(), PipelineStatus::Listening);
    // A second "ready" here would mean that a refused initialize had replaced the session or
    // reported on it.
    EXPECT_EQ(lines(), (Lines{"ready", "listening"}));
}

TEST_F(Live, SileroCanBeSwitchedOffByEnvironment) {
    // Only the exact value "1" forces the energy detector; " 1" and "2" leave the setting alone.
    // The warning appears only where the user had asked for silero: with no engine given the
    // result is still energy, but silently.
    const struct {
        std::optional<std::string> env;
        std::optional<std::string> engine;
        std::optional<std::string> expected;
        bool warned;
    } cases[] = {
        {"1", "silero", "energy", true},  {"1", std::nullopt, "energy", false},
        {"1", "energy", "energy", false}, {" 1", "silero", "silero", false},
        {"2", "silero", "silero", false}, {std::nullopt, "silero", "silero", false},
    };
    for (const auto& c : cases) {
        disable_silero_ = c.env;
        WhisperConfigDto cfg = config();
        cfg.vad_engine = c.engine;
        // A new capture in each round, so a warning from an earlier case cannot satisfy this one.
        LogCapture log;
        ASSERT_EQ(init(cfg), std::nullopt);
        EXPECT_EQ((*state_->session.lock())->config.vad_engine, c.expected) << c.env.value_or("unset");
        EXPECT_EQ(
            log.text().find("versari::commands warning [whisper_initialize] VERSARI_DISABLE_SILERO=1 active; "
                            "forcing vadEngine='energy' (user preference was 'silero')") != std::string::npos,
            c.warned);
    }
}

// More inference threads than the processors this process may use only spin: the session takes as many as
// there are, and says so once.
TEST_F(Live, InferenceThreadsAreCappedAtTheUsableProcessors) {
    // The session uses the smaller of the threads asked for and the processors: 8 asked on 2 gives
    // 2, with the log line. Asking for 4 on 4 is no cut and logs nothing. With nothing asked the
    // default of 4 counts, so it is cut on 2 processors and kept on 8.
    const struct {
        unsigned cpus;
        std::optional<std::uint32_t> asked;
        std::uint32_t used;
        bool logged;
    } cases[] = {{2, 8, 2, true},  {2, std::nullopt, 2, true}, {1, 4, 1, true},
                 {8, 4, 4, false}, {4, 4, 4, false},           {8, std::nullopt, 4, false}};
    for (const auto& c : cases) {
        services_.usable_cpus = [&] { return c.cpus; };
        WhisperConfigDto cfg = config();
        cfg.threads = c.asked;
        LogCapture log;
        ASSERT_EQ(init(cfg), std::nullopt);
        // The setting may stay unset when the default fits, so the check fills in the default
        // itself.
        EXPECT_EQ((*state_->session.lock())->config.threads.value_or(kDefaultInferenceThreads), c.used)
            << c.cpus << " processors";
        const std::string line = "versari::commands info [whisper_initialize] inference threads capped at " +
                                 std::to_string(c.cpus) + " (the processors this process may use)";
        const std::string text = log.text();
        const auto first = text.find(line);
        EXPECT_EQ(first != std::string::npos, c.logged) << text;
        if (first != std::string::npos) {
            // Looks for the line again, starting one character after the first hit, to show that
            // it was logged once.
            EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
        }
    }
}

// The start settles the detector, and the status tells the page which one listens and, when Silero was asked
// for and could not be used, why; a forced energy detector is no fallback.
TEST_F(Live, TheStatusSaysWhichDetectorTheStartChoseAndWhyNotSilero) {
    const std::optional<fs::path> shipped = versari::models::resource_dir();
    ASSERT_TRUE(shipped && fs::is_regular_file(*shipped / "models" / "ggml-silero-v5.1.2.bin"))
        << "the build puts the shipped Silero model beside its programs";
    // It has to lie in the models folder: a path from elsewhere would be passed over at initialize
    // and never reach the load that is meant to fail.
    const fs::path junk = root_ / "data" / "models" / "ggml-silero-junk.bin";
    std::ofstream(junk) << "not a model";
    // The two cases that must fall back have no resource folder; otherwise the shipped model could
    // step in as the next candidate and no fallback would be seen. The damaged model's text is
    // compared by its beginning, since the rest is the loader's own reason.
    const struct {
        std::string name;
        std::optional<std::string> engine;
        std::optional<std::string> silero_path;
        bool resources;
        std::optional<std::string> disable;
        std::string used;
        std::string fallback_start;  // empty: no fallback
    } cases[] = {
        {"energy asked", "energy", std::nullopt, true, std::nullopt, "energy", ""},
        {"shipped model", "silero", std::nullopt, true, std::nullopt, "silero", ""},
        {"no model anywhere", "silero", std::nullopt, false, std::nullopt, "energy",
         "no Silero model file is available"},
        {"damaged model", "silero", junk.string(), false, std::nullopt, "energy",
         "Failed to load Silero VAD model '" + junk.string() + "': "},
        {"forced off", "silero", std::nullopt, true, "1", "energy", ""},
    };
    for (const auto& c : cases) {
        services_.folders.resource = [&](const fs::path& relative) -> std::optional<fs::path> {
            if (!c.resources) return std::nullopt;
            return *shipped / relative;
        };
        disable_silero_ = c.disable;
        WhisperConfigDto cfg = config();
        cfg.vad_engine = c.engine;
        cfg.silero_model_path = c.silero_path;
        ASSERT_EQ(init(cfg), std::nullopt) << c.name;
        const auto before = whisper_status(*state_);
        ASSERT_TRUE(before.ok()) << c.name;
        EXPECT_EQ(before.value(), std::nullopt) << c.name << ": nothing is chosen before the start";
        ASSERT_EQ(start(), std::nullopt) << c.name;
        const auto after = whisper_status(*state_);
        // The status is an optional inside a result, so both layers are checked before the value
        // is read.
        ASSERT_TRUE(after.ok() && after.value().has_value()) << c.name;
        EXPECT_EQ(after.value()->engine, c.used) << c.name;
        if (c.fallback_start.empty()) {
            EXPECT_EQ(after.value()->fallback, std::nullopt) << c.name;
        } else {
            ASSERT_TRUE(after.value()->fallback.has_value()) << c.name;
            EXPECT_TRUE(after.value()->fallback->starts_with(c.fallback_start)) << *after.value()->fallback;
        }
        ASSERT_EQ(stop(), std::nullopt) << c.name;
        // The choice belongs to the session: it appears with the start, survives the stop and goes
        // with the dispose.
        EXPECT_EQ(whisper_status(*state_).value()->engine, c.used) << c.name << ": kept after the stop";
        ASSERT_EQ(dispose(), std::nullopt) << c.name;
        EXPECT_EQ(whisper_status(*state_).value(), std::nullopt) << c.name;
    }
}

// A given Silero path outside the model folders is passed over with a warning, and the session takes the
// next candidate; one inside is taken as given, without a word.
TEST_F(Live, AGivenSileroPathOutsideTheModelFoldersIsPassedOverWithItsLogLine) {
    const fs::path models = root_ / "data" / "models";
    const fs::path own = models / "ggml-silero-mine.bin";
    const fs::path fallback = models / "ggml-silero-v5.1.2.bin";
    const fs::path outside = root_ / "ggml-silero-v5.1.2.bin";
    // One letter is enough for content: initialize only picks the path, and this test never starts
    // the session, so no detector is loaded.
    for (const fs::path& path : {own, fallback, outside}) std::ofstream(path) << "x";
    // The outside file has the same name as the accepted fallback, so it is the folder that rules
    // it out, not the name. An existing system file is refused in the same way.
    const struct {
        fs::path given;
        fs::path used;
        bool warned;
    } cases[] = {{own, own, false}, {outside, fallback, true}, {"/etc/passwd", fallback, true}};
    for (const auto& c : cases) {
        WhisperConfigDto cfg = config();
        cfg.silero_model_path = c.given.string();
        LogCapture log;
        ASSERT_EQ(init(cfg), std::nullopt);
        EXPECT_EQ((*state_->session.lock())->silero_model_path, c.used) << c.given;
        EXPECT_EQ(log.text().find("versari::commands warning [whisper_initialize] sileroModelPath '" +
                                  c.given.string() +
                                  "' is no model file in the models or resource folder; trying the next "
                                  "candidate") != std::string::npos,
                  c.warned)
            << log.text();
    }
}

TEST_F(Live, StopFlushesTheOpenPhraseBeforeReady) {
    // Speech that is still going on when Stop comes.
    use_clip(tone(20.0, 48'000, 2), 1.0, false);
    ASSERT_EQ(init(), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(eventually([&] { return std::ranges::count(lines(), "speech_start") == 1; }));
    // Lets more speech gather after speech_start, so the stop has something to flush.
    std::this_thread::sleep_for(700ms);
    within(20s, [&] { EXPECT_EQ(stop(), std::nullopt); });
    const Lines got = lines();
    // Guards the index below. The end of the list is checked rather than its exact length, because
    // partials may come in between.
    ASSERT_GE(got.size(), 4U);
    EXPECT_EQ(got[got.size() - 2], "final hello there");
    EXPECT_EQ(got.back(), "ready");
}

TEST_F(Live, FailedLoopIsReportedAndTheSessionIsReadyAgain) {
    use_clip(tone(20.0, 48'000, 1), 1.0, false);
    make_engine = [] { return std::make_unique<CountingEngine>(nullptr, 0ms, true); };
    ASSERT_EQ(init(), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(eventually([&] { return std::ranges::count(lines(), "speech_start") == 1; }));
    std::this_thread::sleep_for(700ms);
    std::optional<std::string> answer;
    // The engine fails inside the loop, on another thread; the stop is where that failure reaches
    // the caller. The command returns the error, yet the session must still go back to Ready and
    // report it.
    within(20s, [&] { answer = stop(); });
    EXPECT_EQ(answer, "Failed to stop transcription drain task: engine exploded");
    EXPECT_EQ(lines().back(), "ready");
    EXPECT_EQ(status(), PipelineStatus::Ready);
    // The engine's lock is poisoned now, but the session can listen again.
    EXPECT_EQ(start(), std::nullopt);
}

TEST_F(Live, ThreeSpokenPhrasesGiveThreeFinals) {
    const fs::path phrases[] = {root_ / "a.wav", root_ / "b.wav", root_ / "c.wav"};
    const char* texts[] = {"the quick brown fox", "jumps over the lazy dog", "and runs away"};
    std::vector<AudioClip> clips;
    for (int i = 0; i < 3; ++i) {
        const std::string command =
            "espeak-ng -w '" + phrases[i].string() + "' '" + texts[i] + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "espeak-ng is not available";
        clips.push_back(convert_clip(read_wav(phrases[i]), 48'000, 1));
        // Three seconds of silence exceed the 1800 ms threshold set below, so each phrase ends
        // before the next begins, while shorter pauses between words do not split one.
        clips.push_back(silence_clip(3.0, 48'000, 1));
    }
    use_clip(join_clips(clips), 4.0);
    WhisperConfigDto cfg = config();
    cfg.silence_threshold_ms = 1800;
    ASSERT_EQ(init(cfg), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(input_->wait_until_played(300s));
    ASSERT_TRUE(eventually([&] { return std::ranges::count(lines(), "final hello there") == 3; }));
    within(20s, [&] { EXPECT_EQ(stop(), std::nullopt); });
    // Counted again after the stop, which flushes an open phrase: a fourth final would show up
    // only now.
    EXPECT_EQ(std::ranges::count(lines(), "final hello there"), 3) << ::testing::PrintToString(lines());
    EXPECT_EQ(std::ranges::count(lines(), "speech_start"), 3);
}

TEST_F(Live, RealModelAndSileroOnSpeechAtFortyEightKilohertz) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(jfk, "audio/jfk.wav");
    // Copied under the name that the size "tiny.en" leads to, as initialize builds the file name
    // from the size.
    fs::copy_file(model, root_ / "data" / "models" / "ggml-tiny.en.bin");
    // A given Silero model must lie in the model folder.
    const fs::path own_silero = root_ / "data" / "models" / "ggml-silero-mine.bin";
    fs::copy_file(silero, own_silero);
    services_.load_engine = nullptr;  // the real whisper.cpp engine
    // Real time: partials are spaced by the wall clock, so a faster pace could end the first utterance before
    // its first partial on a fast machine.
    use_clip(convert_clip(read_wav(jfk), 48'000, 2), 1.0, true);

    WhisperConfigDto cfg;
    cfg.model_size = "tiny.en";
    cfg.vad_engine = "silero";
    cfg.silero_model_path = own_silero.string();
    cfg.threads = 2;
    ASSERT_EQ(init(cfg), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(input_->wait_until_played(300s));
    // The detector hears the silence after the clip and ends the utterance.
    EXPECT_TRUE(eventually([&] { return std::ranges::count(lines(), "speech_end") > 0; }));
    within(300s, [&] { EXPECT_EQ(stop(), std::nullopt); });

    const Lines got = lines();
    // The test model recognises nothing, so results are empty texts.
    const Lines order{"ready", "listening", "speech_start", "partial ", "speech_end", "final "};
    auto at = got.begin();
    // Looks for the expected lines in this order and allows others between them. The search
    // resumes at the last match itself, not after it; this works because the six wanted lines all
    // differ, so one line cannot count twice.
    for (const std::string& want : order) {
        at = std::find(at, got.end(), want);
        ASSERT_NE(at, got.end()) << "missing " << want << " in " << ::testing::PrintToString(got);
    }
    EXPECT_EQ(got.back(), "ready");
    for (const auto& event : sink_->events()) {
        if (const auto* vad = std::get_if<VadEvent>(&event)) {
            EXPECT_EQ(vad->vad_engine, "silero");
        }
    }
}

// Slow enough that a stop is still waiting while other commands arrive.
class SlowEngine final : public SpeechEngine {
  public:
    Result<std::vector<EngineSegment>> transcribe_chunk(std::span<const float>, std::string_view,
                                                        std::uint32_t) override {
        std::this_thread::sleep_for(300ms);
        return std::vector<EngineSegment>{{"slow", 0, 100, 0.9}};
    }
};

TEST_F(Live, OverlappingCommandsNeverDeadlock) {
    // Ten minutes of tone with no pause, so that the loops have speech to work on whenever a
    // command arrives.
    use_clip(tone(600.0, 16'000, 1), 1.0, false);
    ASSERT_EQ(init(), std::nullopt);
    // First plain start and stop in quick succession, to catch a loop or a lock left behind by the
    // round before. An ASSERT here leaves just this lambda.
    within(120s, [&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(start(), std::nullopt) << i;
            ASSERT_EQ(stop(), std::nullopt) << i;
        }
    });

    within(60s, [&] {
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(start(), std::nullopt);
            // Stop and dispose race, and either may win. Both must succeed: a stop that comes
            // second finds no session, which is no error. The init afterwards makes a new session
            // for the next round.
            auto a = std::async(std::launch::async, [&] { return stop(); });
            auto b = std::async(std::launch::async, [&] { return dispose(); });
            EXPECT_EQ(a.get(), std::nullopt);
            EXPECT_EQ(b.get(), std::nullopt);
            ASSERT_EQ(init(), std::nullopt);
        }
    });

    // Initialise while a stop waits for a loop busy in a slow run.
    make_engine = [] { return std::make_unique<SlowEngine>(); };
    ASSERT_EQ(init(), std::nullopt);
    ASSERT_EQ(start(), std::nullopt);
    // Gives the loop time to hear speech and enter the 300 ms engine run.
    std::this_thread::sleep_for(700ms);
    within(60s, [&] {
        auto stopping = std::async(std::launch::async, [&] { return stop(); });
        // Lets the stop begin its wait first. The init then replaces the session under it and the
        // start opens a second one; the old stop must still end well, and the last stop ends the
        // new session.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(init(), std::nullopt);
        EXPECT_EQ(start(), std::nullopt);
        EXPECT_EQ(stopping.get(), std::nullopt);
        EXPECT_EQ(stop(), std::nullopt);
    });
}

TEST_F(Live, ExitStopsEveryLoopStillRunning) {
    use_clip(tone(600.0, 16'000, 1), 1.0, false);
    ASSERT_EQ(init(), std::nullopt);
    // The test keeps its own share of every loop, so it can still ask whether they ended after the
    // state has been destroyed.
    std::vector<std::shared_ptr<DrainTask>> tasks;
    services_.spawn_drain = [&tasks](std::function<void()> loop) {
        auto task = std::make_shared<ThreadDrainTask>(std::move(loop));
        tasks.push_back(task);
        // The service hands out a task with a single owner, so this wrapper passes the calls on to
        // the task shared with the test.
        struct Shared final : DrainTask {
            std::shared_ptr<DrainTask> inner;
            void wait() override { inner->wait(); }
            bool wait_for(std::chrono::milliseconds t) override { return inner->wait_for(t); }
        };
        auto handle = std::make_unique<Shared>();
        handle->inner = task;
        return handle;
    };
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_EQ(dispose(), std::nullopt);  // an ended session's loop may still run
    ASSERT_EQ(init(), std::nullopt);
    // Two loops have been spawned by now, one of a disposed session and one that listens; the
    // reset must end both.
    ASSERT_EQ(start(), std::nullopt);
    within(10s, [&] { state_.reset(); });
    // A zero wait asks without blocking: true means that the loop has already finished.
    for (const auto& task : tasks) EXPECT_TRUE(task->wait_for(0ms));
}

// An input whose device opens only when the test lets it, so a start can be caught in flight.
class HeldInput final : public AudioInput {
  public:
    explicit HeldInput(std::shared_ptr<AudioInput> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<InputSetup> set_up() override {
        // Tells the test that a start has reached the device, then holds it until release is set.
        // Both promises work once, so one HeldInput serves one set_up.
        opening.set_value();
        release.get_future().wait();
        return inner_->set_up();
    }
    std::promise<void> opening;
    std::promise<void> release;

  private:
    std::shared_ptr<AudioInput> inner_;
};

TEST_F(Live, ExitDuringAStartStopsTheLoopThatStartBegins) {
    use_clip(tone(600.0, 16'000, 1), 1.0, false);
    ASSERT_EQ(init(), std::nullopt);
    auto held = std::make_shared<HeldInput>(input_);
    services_.audio_input = held;
    std::shared_ptr<ThreadDrainTask> loop;
    // Keeps a share of the loop that the start will spawn; it stays null until the device has
    // opened, which the check for null below relies on.
    services_.spawn_drain = [&loop](std::function<void()> body) {
        loop = std::make_shared<ThreadDrainTask>(std::move(body));
        struct Shared final : DrainTask {
            std::shared_ptr<ThreadDrainTask> inner;
            void wait() override { inner->wait(); }
            bool wait_for(std::chrono::milliseconds t) override { return inner->wait_for(t); }
        };
        auto handle = std::make_unique<Shared>();
        handle->inner = loop;
        return handle;
    };
    auto starting = std::async(std::launch::async, [&] { return start(); });
    // From here on the start is inside set_up and cannot go further until the test releases it.
    held->opening.get_future().wait();
    // The exit begins while the start holds the lock; the device opens only afterwards.
    auto exiting = std::async(std::launch::async, [&] { state_->shutdown(2s); });
    // The closing mark must be visible while the start is still held, so shutdown has to set it
    // before it needs the session lock. Releasing the device earlier could let the start finish
    // before the exit began, and the race would be missed.
    ASSERT_TRUE(eventually([&] { return state_->closing(); }, 10s));
    held->release.set_value();
    // The start that was under way still reports success; it is the shutdown that then stops its
    // loop and removes the session. The start at the end comes after the exit and is refused.
    EXPECT_EQ(starting.get(), std::nullopt);
    within(10s, [&] { exiting.get(); });
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->wait_for(0ms)) << "the loop the start began still runs after the exit";
    EXPECT_EQ(status(), std::nullopt);
    EXPECT_EQ(start(), std::optional<std::string>(kClosing));
}

TEST_F(Live, InitializeFinishingAfterTheExitBeganIsRefused) {
    std::promise<void> loading;
    std::promise<void> loaded;
    auto freed = std::make_shared<std::atomic<bool>>(false);
    services_.load_engine = [&](const fs::path&, const std::optional<std::string>&) {
        loading.set_value();
        loaded.get_future().wait();
        // An engine that notes its own destruction, so the test can see whether the refused
        // initialize let go of it. The flag is shared because it must outlive the engine.
        struct Watched final : SpeechEngine {
            std::shared_ptr<std::atomic<bool>> freed;
            ~Watched() override { freed->store(true); }
            Result<std::vector<EngineSegment>> transcribe_chunk(std::span<const float>, std::string_view,
                                                                std::uint32_t) override {
                return std::vector<EngineSegment>{};
            }
        };
        auto engine = std::make_unique<Watched>();
        engine->freed = freed;
        return Result<std::unique_ptr<SpeechEngine>>(std::unique_ptr<SpeechEngine>(std::move(engine)));
    };
    auto initializing = std::async(std::launch::async, [&] { return init(); });
    loading.get_future().wait();
    // The shutdown must return while the model is still loading, so it cannot depend on the load
    // coming to an end.
    within(10s, [&] { state_->shutdown(2s); });
    loaded.set_value();
    // The load itself succeeded; the refusal comes from a second look at the exit after it.
    // Without that look, a session would appear in a state already shut down.
    EXPECT_EQ(initializing.get(), std::optional<std::string>(kClosing));
    EXPECT_EQ(status(), std::nullopt);
    EXPECT_TRUE(freed->load()) << "the model loaded for no session is still held";
}

TEST_F(Live, ExitWaitsForLoopsTogetherWithinItsBound) {
    // Loops that never end, whatever they are told; each notes how long it was waited for.
    struct Stuck final : DrainTask {
        std::shared_ptr<std::atomic<long>> waited;
        // Returns at once, so a wait without a bound would not hang the test.
        void wait() override {}
        bool wait_for(std::chrono::milliseconds t) override {
            // Uses up the whole time it is given and reports failure, as a hung loop would; the
            // sum of these times is what the test measures.
            std::this_thread::sleep_for(t);
            waited->fetch_add(t.count());
            return false;
        }
    };
    auto waited = std::make_shared<std::atomic<long>>(0);
    std::vector<std::shared_ptr<StopSignal>> stops;
    for (int i = 0; i < 3; ++i) {
        auto stuck = std::make_shared<Stuck>();
        stuck->waited = waited;
        stops.push_back(std::make_shared<StopSignal>());
        // Registers the loop directly with the state, as no start takes place in this test.
        state_->remember(stops.back(), stuck);
    }
    within(10s, [&] { state_->shutdown(300ms); });
    // The stop signal must reach each loop, even though none of them ever ends.
    for (const auto& stop : stops) EXPECT_TRUE(stop->stopped());
    // One bound for all of them, not one each.
    EXPECT_LE(waited->load(), 300);
}

}  // namespace
