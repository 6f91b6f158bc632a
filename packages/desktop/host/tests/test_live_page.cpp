// Live transcription as the page sees it: the real window, bridge and router, the microphone replaced by
// jfk.wav through the host's test audio setting, the fixtures' models in a fresh data folder. Skips without
// DISPLAY (scripts/test runs ctest under xvfb-run).
//
// VERSARI_RECORD_EVENTS=<file> keeps the session's event payloads, as the page received them, in <file>.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "main/router.h"
#include "page_script.h"
#include "scratch_folder.h"
#include "transcription/state.h"
#include "versari/fw/host.h"
#include "versari/fw/window.h"

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using namespace std::chrono_literals;
using versari::testing::app_window_config;
using versari::testing::page_bridge_ready;
using versari::testing::pump_until;
using versari::testing::run;
using versari::testing::ScratchFolder;
using versari::testing::ScriptResult;

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Test page</title></head>
<body><script>window.ready = true;</script></body></html>
)";

// What the editor sends for tiny.en with the Silero detector and the diagnostics overlay on.
constexpr std::string_view kConfig =
    R"({modelSize: 'tiny.en', language: 'en', vadEnabled: true, chunkMs: 30, rollingBufferMs: 30000,
        partialEmitIntervalMs: 800, silenceThresholdMs: 700, threads: 4, maxTokens: 0,
        initialPrompt: "Okay, here's the next part. It starts soft, then it lifts \u2014 can you hear it? Let's go.",
        vadEngine: 'silero', debugOverlay: true})";

class TestAssets final : public fw::AssetResolver {
  public:
    std::optional<fw::Asset> resolve(std::string_view path) const override {
        if (path != "/" && path != "/index.html") return std::nullopt;
        fw::Asset asset;
        asset.bytes.assign(kPage.begin(), kPage.end());
        asset.path = "/index.html";
        return asset;
    }
};

// A page invoke; the answer or the rejection text. A stop waits for the last utterance's inference, which
// on a loaded machine takes longer than a script may run, so the answer is collected afterwards.
ScriptResult call(fw::Window& window, const std::string& name, std::string_view args_js = "{}") {
    const auto started =
        run(window, "window.answer = undefined; window.__VERSARI_IPC__.invoke('" + name + "', " +
                        std::string(args_js) +
                        ").then((value) => { window.answer = {ok: true, value}; },"
                        " (value) => { window.answer = {ok: false, value}; }); return true;");
    if (!started.ok) return started;
    ScriptResult got{false, "<no answer>"};
    pump_until(
        [&] {
            auto r = run(window, "return window.answer === undefined ? null : window.answer;");
            if (r.ok && r.value.is_object()) got = {r.value["ok"].get<bool>(), r.value["value"]};
            return r.ok && r.value.is_object();
        },
        std::chrono::seconds(300));
    return got;
}

// The events so far, each as "kind" or "kind:state" / "kind:event_type".
std::vector<std::string> names(fw::Window& window) {
    auto r =
        run(window,
            "return window.events.map((e) => e.kind + (e.state !== undefined && e.kind === 'stateChange' ?"
            " ':' + e.state : e.event_type !== undefined ? ':' + e.event_type : ''));");
    std::vector<std::string> out;
    if (r.ok && r.value.is_array()) {
        for (const auto& name : r.value) out.push_back(name.get<std::string>());
    }
    return out;
}

// Index of the first `want` at or after `from`, or npos.
std::size_t find_from(const std::vector<std::string>& got, std::size_t from, std::string_view want) {
    for (std::size_t i = from; i < got.size(); ++i) {
        if (got[i] == want) return i;
    }
    return std::string::npos;
}

// jfk.wav pauses twice and its last phrase lasts to the end of the clip. Once that phrase has had a
// partial, a stop normally cuts it short; on a loaded machine the loop may skip the partial (its spacing is
// wall-clock time) or race through the phrase while the stop is on its way, so the clip heard to its end
// (three finals) also ends the wait.
bool time_to_stop(const std::vector<std::string>& got) {
    std::size_t at = 0;
    for (int phrase = 0; phrase < 2; ++phrase) {
        at = find_from(got, at, "final");
        if (at == std::string::npos) return false;
        ++at;
    }
    at = find_from(got, at, "vadEvent:speech_start");
    return at != std::string::npos && (find_from(got, at, "partial") != std::string::npos ||
                                       find_from(got, at, "final") != std::string::npos);
}

// Closes the window however the test body ends: a failed assertion returns early, and a window left open
// would keep the host running until the runner's time limit.
struct CloseWhenDone {
    explicit CloseWhenDone(fw::Window& w) : window(w) {}
    CloseWhenDone(const CloseWhenDone&) = delete;
    CloseWhenDone& operator=(const CloseWhenDone&) = delete;
    ~CloseWhenDone() { window.close(); }
    fw::Window& window;
};

class LivePage : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
            GTEST_SKIP() << "needs a display: run under xvfb-run (scripts/test does)";
        }
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        fs::create_directories(models_);
    }

    std::unique_ptr<fw::Host> build() {
        fw::HostBuilder builder;
        builder.manage<versari::transcription::TranscriptionState>().invoke_handler(
            versari::host::invoke_handler);
        fw::AppConfig config;
        config.identifier = "com.versari.desktop";
        config.window = app_window_config(800, 600);
        config.assets = std::make_shared<TestAssets>();
        return builder.build(std::move(config));
    }

    ScratchFolder dir_;
    fs::path models_ = dir_ / "data" / "com.versari.desktop" / "models";
};

}  // namespace

// The page's bridge cannot repeat a key (JSON.stringify never does), but a message that does is refused by
// the configuration's reader rather than settled by whichever value the parser kept.
TEST_F(LivePage, RepeatedConfigKeyIsRefusedByTheConfigurationReader) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        const CloseWhenDone closing{w};
        ASSERT_TRUE(page_bridge_ready(w));
        struct Case {
            const char* config;
            const char* error;
        };
        const Case cases[] = {
            {R"({"chunkMs":30,"chunkMs":40})", R"(duplicate field \"chunkMs\" in struct WhisperConfigDto)"},
            {R"({"vadEngine":"silero","silero":{"preRollMs":1,"preRollMs":2}})",
             R"(duplicate field \"preRollMs\" in struct SileroTuningDto)"},
        };
        for (const Case& c : cases) {
            const std::string message =
                std::string(R"({"cmd":"whisper_initialize","args":{"config":)") + c.config + "}}";
            auto raw = run(w, versari::testing::raw_message_script(fw::Json(message).dump()));
            ASSERT_TRUE(raw.ok && raw.value.contains("reply")) << raw.value;
            auto r = ScriptResult{true, fw::Json::parse(raw.value["reply"].get<std::string>())};
            EXPECT_EQ(r.value["ok"], false) << c.config;
            EXPECT_EQ(
                r.value["value"],
                fw::Json::parse(std::string("\"invalid args `config` for command `whisper_initialize`: ") +
                                c.error + "\""))
                << c.config;
        }
    });
}

TEST_F(LivePage, SessionFromJfkReachesThePageInOrderAndStopFlushesBeforeReady) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(jfk, "audio/jfk.wav");
    fs::copy_file(model, models_ / "ggml-tiny.en.bin");
    fs::copy_file(silero, models_ / "ggml-silero-v5.1.2.bin");
#ifndef VERSARI_AUTOMATION
    GTEST_SKIP() << "the file audio input is built into test builds only (VERSARI_AUTOMATION)";
#endif
    // Real time: partials are spaced by the wall clock.
    setenv("VERSARI_TEST_AUDIO_FILE", jfk.c_str(), 1);
    setenv("VERSARI_TEST_AUDIO_PACE", "1", 1);

    auto host = build();
    fw::Json events;
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        const CloseWhenDone closing{w};
        ASSERT_TRUE(page_bridge_ready(w));
        ASSERT_TRUE(run(w,
                        "window.events = []; window.__VERSARI_IPC__.listen('transcription-event', (e) =>"
                        " window.events.push(e)); return true;")
                        .ok);

        const ScriptResult init = call(w, "whisper_initialize", "{config: " + std::string(kConfig) + "}");
        ASSERT_TRUE(init.ok) << init.value;
        const ScriptResult start = call(w, "whisper_start");
        ASSERT_TRUE(start.ok) << start.value;
        // Without the moment (lost audio can join the phrases), the stop comes after the limit.
        pump_until([&] { return time_to_stop(names(w)); }, 120s);
        const ScriptResult stop = call(w, "whisper_stop");
        EXPECT_TRUE(stop.ok) << stop.value;
        // The stop's "ready" is emitted before its answer; let it arrive.
        pump_until([&] { return !names(w).empty() && names(w).back() == "stateChange:ready"; }, 60s);

        const std::vector<std::string> got = names(w);
        std::size_t at = 0;
        for (const char* want : {"stateChange:ready", "stateChange:listening", "vadEvent:speech_start",
                                 "partial", "vadEvent:speech_end", "final"}) {
            at = find_from(got, at, want);
            ASSERT_NE(at, std::string::npos) << "missing " << want << " in " << ::testing::PrintToString(got);
        }
        // The utterance open at the stop ends in a final that comes before the stop's "ready", the last
        // event.
        const auto last_start = std::find(got.rbegin(), got.rend(), "vadEvent:speech_start");
        ASSERT_NE(last_start, got.rend());
        const std::size_t flushed =
            find_from(got, static_cast<std::size_t>(got.rend() - last_start), "final");
        EXPECT_NE(flushed, std::string::npos) << ::testing::PrintToString(got);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "stateChange:ready");
        EXPECT_EQ(std::count(got.begin(), got.end(), "stateChange:listening"), 1);

        // As text: the page keeps each payload's key order, a script's object answer does not.
        auto all = run(w, "return JSON.stringify(window.events);");
        ASSERT_TRUE(all.ok && all.value.is_string()) << all.value;
        events = fw::Json::parse(all.value.get<std::string>());
        EXPECT_TRUE(call(w, "whisper_dispose").ok);
    });

    // The test model recognises nothing.
    for (const auto& event : events) {
        if (event["kind"] == "final" || event["kind"] == "partial") {
            EXPECT_EQ(event["text"], "") << event;
        }
        if (event["kind"] == "vadEvent") {
            EXPECT_EQ(event["vad_engine"], "silero") << event;
        }
    }
    if (const char* record = std::getenv("VERSARI_RECORD_EVENTS"); record != nullptr && *record != '\0') {
        std::ofstream(record) << events.dump(2) << "\n";
    }
}
