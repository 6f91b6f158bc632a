/*
 * Drives the live transcription commands end to end through the host's router, then checks that
 * the host can exit while such work runs and that bursts of calls leave thread count and memory in
 * bounds. A fixture builds a headless host over a temporary data folder, sends commands as
 * invocations and gets each answer through a future, as a success flag with JSON. Order matters to
 * the session: a start is refused until an initialize has succeeded, and again after a dispose.
 * The exit tests run in a child process because leaving ends it, and the load tests read thread
 * names and resident pages from /proc.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "main/router.h"
#include "main/startup.h"
#include "transcription/state.h"
#include "versari/fw/host.h"

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using namespace std::chrono_literals;
using Answer = std::pair<bool, fw::Json>;

// The live commands through the real router on a headless host: the microphone is jfk.wav played by the
// file input (the host's test setting), the model the fixtures' test model in a temporary data folder.
class LiveCommands : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef VERSARI_AUTOMATION
        // Skipping here returns from SetUp and leaves out the test body, but TearDown still runs,
        // then with host_ null and root_ empty.
        GTEST_SKIP() << "the file audio input is built into test builds only (VERSARI_AUTOMATION)";
#endif
        // The process id keeps test processes that run side by side apart; the removal clears what
        // an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("versari-live-commands-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // This folder must carry the same name as config.identifier below: the tests put the model
        // here and expect whisper_initialize to find it.
        fs::create_directories(root_ / "com.versari.desktop" / "models");
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("VERSARI_TEST_AUDIO_FILE", versari::testing::fixture("audio/jfk.wav").c_str(), 1);
        ::setenv("VERSARI_TEST_AUDIO_PACE", "4", 1);
        // Built only after the environment is set, so that a value read during the build is
        // already the test's.
        fw::HostBuilder builder;
        builder.manage<versari::transcription::TranscriptionState>().invoke_handler(
            versari::host::invoke_handler);
        fw::AppConfig config;
        config.identifier = "com.versari.desktop";
        host_ = builder.build_headless(std::move(config));
    }
    void TearDown() override {
        // The host goes first, so that its folder is not removed while it is still running.
        host_.reset();
        fs::remove_all(root_);
    }

    // Sends the call; its answer comes later.
    std::future<Answer> send(const std::string& command, fw::Json args = fw::Json::object()) {
        // Shared, so that the promise outlives send() for as long as the resolver holds the
        // callback. A call may be answered once only: a second set_value would throw.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        inv.resolver = fw::Resolver(command, [promise](bool ok, fw::Json v) { promise->set_value({ok, v}); });
        host_->dispatch(std::move(inv));
        return future;
    }
    // Sends and blocks for the answer. After 120 s without one it returns a refusal with the text
    // "<no answer>", so a lost answer cannot hang the test run.
    Answer call(const std::string& command, fw::Json args = fw::Json::object()) {
        auto future = send(command, std::move(args));
        if (future.wait_for(120s) != std::future_status::ready) return {false, "<no answer>"};
        return future.get();
    }
    // A command with nothing to report answers with JSON null.
    static Answer ok() { return {true, nullptr}; }
    static Answer error(const std::string& text) { return {false, text}; }

    fs::path root_;
    std::unique_ptr<fw::Host> host_;
};

// Walks one session through its life: refused before initialization, bad arguments, started,
// stopped, started again, disposed.
TEST_F(LiveCommands, AnswerThroughTheRouter) {
    EXPECT_EQ(call("whisper_start"), error("Whisper not initialized. Call whisper_initialize first."));
    // Stopping or disposing when nothing was initialized is a success, not an error.
    EXPECT_EQ(call("whisper_stop"), ok());
    EXPECT_EQ(call("whisper_dispose"), ok());
    // The size becomes part of a file name, "../x" giving "ggml-../x.bin"; one that would lead out
    // of the models folder is refused with that name in the message.
    EXPECT_EQ(call("whisper_initialize", {{"config", {{"modelSize", "../x"}}}}),
              error("'ggml-../x.bin' is not a model file name"));
    // A fractional number, a string in place of the object and a missing argument; only the
    // refusal counts here, not its wording.
    EXPECT_FALSE(call("whisper_initialize", {{"config", {{"chunkMs", 1.5}}}}).first);
    EXPECT_FALSE(call("whisper_initialize", {{"config", "small"}}).first);
    EXPECT_FALSE(call("whisper_initialize").first);

    // The checks above need no model; the ones from here on do.
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(jfk, "audio/jfk.wav");
    // The copy drops the fixture's prefix, as the size "tiny.en" asks for "ggml-tiny.en.bin".
    fs::copy_file(model, root_ / "com.versari.desktop" / "models" / "ggml-tiny.en.bin");
    // Parsed, as the page's arguments are.
    const fw::Json config = fw::Json::parse(R"({"modelSize":"tiny.en","threads":2,"vadEngine":"energy"})");
    EXPECT_EQ(call("whisper_initialize", {{"config", config}}), ok());
    EXPECT_EQ(call("whisper_start"), ok());
    EXPECT_EQ(call("whisper_start"), error("Cannot start from state Listening"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(call("whisper_stop"), ok());
    // A stop keeps the session initialized, so it can start again without another
    // whisper_initialize; a dispose does not.
    EXPECT_EQ(call("whisper_start"), ok());
    EXPECT_EQ(call("whisper_dispose"), ok());
    EXPECT_EQ(call("whisper_start"), error("Whisper not initialized. Call whisper_initialize first."));
}

// The host's exit while live work runs, in a child process: it must end with 0 within two seconds of the
// exit's start. The watchdog turns a hang into exit code 124.
class LiveExit : public LiveCommands {
  protected:
    // The "threadsafe" style runs the test binary anew for the child instead of going on from a
    // bare fork, which would carry over only the calling thread and none of the host's others.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        LiveCommands::SetUp();
    }
    // The watchdog is detached because nothing is left to join it: a timely exit simply ends it
    // with the process. _Exit runs no destructors or exit handlers, so the report of a hang cannot
    // itself get stuck behind them.
    [[noreturn]] void leave_within_two_seconds() {
        std::thread([] {
            std::this_thread::sleep_for(2s);
            std::fputs("the exit took longer than 2 s\n", stderr);
            std::_Exit(124);
        }).detach();
        versari::host::leave(*host_, 0);
    }
    // Called inside EXPECT_EXIT, hence in the child, which has its own process id and therefore
    // its own root_.
    void install_model() {
        fs::copy_file(versari::testing::fixture("models/for-tests-ggml-tiny.en.bin"),
                      root_ / "com.versari.desktop" / "models" / "ggml-tiny.en.bin");
    }
    static fw::Json config() {
        return {{"config", fw::Json::parse(R"({"modelSize":"tiny.en","threads":2,"vadEngine":"energy"})")}};
    }
};

// The start is sent but not awaited, so the exit begins while it may still be under way.
TEST_F(LiveExit, DuringAStart) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    EXPECT_EXIT(
        {
            install_model();
            if (call("whisper_initialize", config()) != ok()) std::_Exit(3);
            auto started = send("whisper_start");
            leave_within_two_seconds();
        },
        ::testing::ExitedWithCode(0), "");
}

// Codes 3 and 4 tell a failed initialize or start from a slow exit, which gives 124.
TEST_F(LiveExit, DuringASessionOnTheFileInput) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    EXPECT_EXIT(
        {
            install_model();
            if (call("whisper_initialize", config()) != ok()) std::_Exit(3);
            if (call("whisper_start") != ok()) std::_Exit(4);
            // Into the speech, so that the loop is busy with it.
            std::this_thread::sleep_for(1s);
            leave_within_two_seconds();
        },
        ::testing::ExitedWithCode(0), "");
}

// As the load's answer is not awaited, the exit can fall into the middle of reading the model.
TEST_F(LiveExit, DuringAModelLoad) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    EXPECT_EXIT(
        {
            install_model();
            auto initialized = send("whisper_initialize", config());
            leave_within_two_seconds();
        },
        ::testing::ExitedWithCode(0), "");
}

// Threads of this process whose name starts with `prefix`; the kernel keeps 15 characters of a name.
std::size_t threads_named(std::string_view prefix) {
    std::size_t n = 0;
    // A thread can end between the listing and the read; the name then stays empty and does not
    // count.
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // "versari-blocking" has 16 characters, so the kernel shows "versari-blockin"; uncut, the
        // prefix would match nothing.
        if (name.starts_with(prefix.substr(0, 15))) ++n;
    }
    return n;
}

// statm counts in pages and gives the total size before the resident one, so the first number is
// read only to get past it. With 4096-byte pages, 1000 resident pages make 4,096,000 bytes.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Samples the blocking pool's thread count until stopped and keeps the highest.
class ThreadPeak {
  public:
    ThreadPeak()
        : sampler_([this] {
              while (!stop_.load()) {
                  // Load and store need not be one atomic step, as the sampler is the only writer
                  // of peak_.
                  peak_.store(std::max(peak_.load(), threads_named("versari-blocking")));
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    // Must be called once before the object goes: destroying a thread that was not joined ends the
    // process, and a second join throws. The peak is read after the join, so the last sample is in
    // it.
    std::size_t stop() {
        stop_.store(true);
        sampler_.join();
        return peak_.load();
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> peak_{0};
    // Declared last, so that stop_ and peak_ are initialized before the thread that uses them
    // starts.
    std::thread sampler_;
};

TEST_F(LiveCommands, AThousandBlockingCommandsAtOnceStayUnderTheCeilingAndAllAnswer) {
    // Taken from the pool itself, so the test follows whatever ceiling is set.
    const std::size_t ceiling = host_->handle().runtime().blocking().max_threads();
    ThreadPeak peak;
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 1000; ++i)
        answers.push_back(send(i % 2 == 0 ? "get_available_models" : "whisper_stop"));
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(120s), std::future_status::ready);
        const Answer got = answer.get();
        EXPECT_TRUE(got.first) << got.second.dump();
    }
    // The ceiling, and the clock of the queue behind it.
    EXPECT_LE(peak.stop(), ceiling + 1);
}

TEST_F(LiveCommands, StartStopPairsSentWithoutWaitingLeaveThreadsAndMemoryAsTheyWere) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    fs::copy_file(model, root_ / "com.versari.desktop" / "models" / "ggml-tiny.en.bin");
    const fw::Json config = fw::Json::parse(R"({"modelSize":"tiny.en","threads":2,"vadEngine":"energy"})");
    ASSERT_EQ(call("whisper_initialize", {{"config", config}}), ok());
    auto burst = [&] {
        std::vector<std::future<Answer>> answers;
        for (int i = 0; i < 50; ++i) {
            answers.push_back(send("whisper_start"));
            answers.push_back(send("whisper_stop"));
        }
        // Only the arrival of the answers is checked. A failed ASSERT leaves the lambda, not the
        // test.
        for (auto& answer : answers) ASSERT_EQ(answer.wait_for(120s), std::future_status::ready);
        // A start may find the session still listening; every call answers, and the last stop leaves it
        // ready.
        ASSERT_EQ(call("whisper_stop"), ok());
    };
    // The first burst grows the pools to what such a burst needs; the second must not add to it.
    burst();
    // /proc/self/task has one entry for each thread, so the number of entries is the thread count.
    const std::size_t threads =
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    const std::size_t memory = resident_bytes();
    burst();
    const std::size_t threads_after =
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    EXPECT_LE(threads_after, threads);
    // The 16 MiB leave room for the allocator, as resident memory moves a little even when nothing
    // is kept.
    EXPECT_LE(resident_bytes(), memory + 16 * 1024 * 1024) << "resident before " << memory;
}

}  // namespace
