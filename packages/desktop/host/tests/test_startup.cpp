/*
 * Tests how run_main exits when start-up fails, and what the panic hook writes once logging is up.
 * The failure tests run run_main in the child process of a death test and match its exit code and
 * error output; each replaces one step of the default start-up or takes the display away. The hook
 * test stays in its own process: it builds a headless host with the log plugin, calls the hook by
 * hand and reads the log file from inside the previous hook, which shows the order of the two.
 */
#include "main/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main/setup.h"
#include "versari/fw/error.h"
#include "versari/fw/host.h"
#include "versari/fw/panic.h"
#include "versari/fw/plugins/log.h"

namespace fs = std::filesystem;
using versari::host::run_main;
using versari::host::Startup;

namespace {

// A fresh home for one test: data and log folders point into it.
class FreshFolders {
  public:
    FreshFolders() {
        // mkdtemp writes the unique name over the X characters, so it needs a string of its own
        // that it may change.
        std::string pattern = (fs::temp_directory_path() / "versari-start-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~FreshFolders() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Called in the child process of a death test.
    void apply() const {
        // The final 1 replaces a value that is already set, so the folders of the user running the
        // tests are not used.
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    }
    fs::path log_file() const { return root_ / "state/com.versari.desktop/logs/versari.log"; }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

Startup with_spawn_failure() {
    Startup s = versari::host::default_startup();
    // Fails by throwing, not by returning false, and never calls the function it is given, so no
    // context is built.
    s.spawn = [](const std::string&, std::size_t, const std::function<void()>&) -> bool {
        throw versari::fw::Error("Resource temporarily unavailable");
    };
    return s;
}

Startup with_failing_context() {
    Startup s = versari::host::default_startup();
    // Only the builder is replaced; the default spawn still runs it.
    s.build_context = []() -> versari::fw::AppConfig { throw std::runtime_error("bad constant"); };
    return s;
}

}  // namespace

class StartupDeathTest : public ::testing::Test {
  protected:
    // The threadsafe style starts the test program anew for the child instead of only forking,
    // which matters when other threads may be running.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    FreshFolders folders_;
};

TEST_F(StartupDeathTest, ContextThreadThatCannotStartExits101WithNothingLogged) {
    // An exception that leaves run_main ends in std::terminate at the noexcept lambda instead of
    // unwinding into the test framework.
    EXPECT_EXIT(
        {
            folders_.apply();
            []() noexcept { run_main(with_spawn_failure()); }();
        },
        ::testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
    EXPECT_TRUE(!fs::exists(folders_.log_file()) || fs::file_size(folders_.log_file()) == 0);
}

TEST_F(StartupDeathTest, ContextThatPanicsExits101WithOneFixedLine) {
    // The pattern also fixes the order: the cause first, then the general line.
    EXPECT_EXIT(
        {
            folders_.apply();
            []() noexcept { run_main(with_failing_context()); }();
        },
        ::testing::ExitedWithCode(101), "bad constant.*The application context could not be created\\.");
}

TEST_F(StartupDeathTest, NoDisplayExits101WithTheRunningErrorText) {
    EXPECT_EXIT(
        {
            folders_.apply();
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            []() noexcept { run_main(versari::host::default_startup()); }();
        },
        ::testing::ExitedWithCode(101), "An error occurred while running the application: ");
    EXPECT_TRUE(!fs::exists(folders_.log_file()) || fs::file_size(folders_.log_file()) == 0);
}

// A panic after start-up: one Error record in the log file ("panic: " with the place, the message and a
// backtrace), and only then the hook that was installed before.
TEST(PanicHook, WritesThePanicRecordToTheLogFileThenCallsThePreviousHook) {
    FreshFolders folders;
    folders.apply();
    versari::fw::HostBuilder builder;
    builder.plugin(versari::fw::log::plugin(versari::host::log_setup()));
    versari::fw::AppConfig config;
    config.identifier = "com.versari.desktop";
    auto host = builder.build_headless(std::move(config));

    std::vector<std::string> seen_by_previous;
    std::string log_when_previous_ran;
    auto hook = versari::host::panic_hook([&](const versari::fw::panic::PanicInfo& info) {
        // Pushes buffered records into the file before it is read; without it a record already
        // written could seem to be missing.
        versari::fw::log::flush();
        std::ifstream in(folders.log_file());
        log_when_previous_ran.assign(std::istreambuf_iterator<char>(in), {});
        seen_by_previous.push_back(info.message);
    });
    // Called directly, without a real panic, so the process lives on to check the result.
    hook({.message = "the song broke",
          .location = {{"src/song.cpp", 12, 7}},
          .thread_name = "versari-worker-1"});

    EXPECT_EQ(seen_by_previous, std::vector<std::string>{"the song broke"});
    const std::string head = "[versari][ERROR] panic: panicked at src/song.cpp:12:7:\nthe song broke\n";
    const auto at = log_when_previous_ran.find(head);
    // The position is used in sums below, which mean nothing if the text was not found.
    ASSERT_NE(at, std::string::npos) << log_when_previous_ran;
    // The backtrace follows the message: at least one frame line.
    EXPECT_GT(log_when_previous_ran.size(), at + head.size()) << log_when_previous_ran;
    // Searched from behind the first record's head: another match would mean that the backtrace or
    // something else was logged as a second error.
    EXPECT_EQ(log_when_previous_ran.find("][ERROR] ", at + head.size()), std::string::npos)
        << log_when_previous_ran;
}
