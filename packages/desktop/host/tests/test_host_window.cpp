// The built host under a display: its window, its start record and its log file. Each test's hosts run on an
// X server of the test's own (Xvfb): on a shared one, a host that starts just as another suite's last window
// goes can meet that server's reset and fail with "cannot open display".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "own_display.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The host process with its standard error on a pipe; ended with SIGTERM when dropped.
class HostProcess {
  public:
    HostProcess(const fs::path& home, const std::string& display, const char* restarted_from = nullptr) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
            setenv("DISPLAY", display.c_str(), 1);
            if (restarted_from != nullptr) setenv("VERSARI_RESTARTED_FROM", restarted_from, 1);
            ::execl(VERSARI_HOST_BINARY, VERSARI_HOST_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        err_ = fds[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~HostProcess() {
        if (pid_ > 0) end(SIGTERM);
        if (err_ >= 0) ::close(err_);
    }

    // Sends `signal` and waits for the end: the exit code, or 128 + the signal that ended the process.
    int end(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Reads standard error until `needle` appears or the limit passes.
    bool wait_for(const std::string& needle, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (stderr_.find(needle) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{err_, POLLIN, 0};
            ::poll(&p, 1, 100);
            drain();
        }
        return true;
    }
    void drain() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;)
            stderr_.append(buffer, static_cast<size_t>(n));
    }
    const std::string& err() const { return stderr_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string stderr_;
};

fs::path make_home(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    return ::mkdtemp(pattern.data());
}

fs::path data_folder(const fs::path& home) { return home / "data/com.versari.desktop"; }

// A start of the host on `home`'s folders that is expected to end by itself.
versari::testing::ChildResult run_second(const fs::path& home, const std::string& display) {
    return versari::testing::run_child(VERSARI_HOST_BINARY, {},
                                       {{"XDG_DATA_HOME", (home / "data").string()},
                                        {"XDG_STATE_HOME", (home / "state").string()},
                                        {"DISPLAY", display}},
                                       60s);
}

bool has_xvfb() { return fs::exists("/usr/bin/Xvfb"); }

// The lock file of the data folder, held by this test as a running instance would hold it.
class HeldLock {
  public:
    explicit HeldLock(const fs::path& home) {
        fs::create_directories(data_folder(home));
        fd_ = ::open((data_folder(home) / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) release();
    }
    ~HeldLock() { release(); }
    bool held() const { return fd_ >= 0; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// True once the process has the data folder's lock file open.
bool has_lock_file_open(pid_t pid, const fs::path& home, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const fs::path lock = data_folder(home) / "instance.lock";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code link_error;
            if (fs::read_symlink(entry.path(), link_error) == lock) return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace

TEST(HostWindow, ASecondStartOnTheSameDataFolderPresentsTheFirstWindowAndExitsZero) {
    if (!has_xvfb()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
    const versari::testing::OwnDisplay screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    // A short folder answers on a socket file there; one too long for a socket address on an abstract name.
    for (const std::string& prefix :
         {std::string("versari-host-"), "versari-host-" + std::string(120, 'l') + "-"}) {
        SCOPED_TRACE(prefix.size());
        const fs::path home = make_home(prefix);
        {
            HostProcess first(home, screen.name());
            ASSERT_TRUE(first.wait_for("starting on linux-x86_64", 60s)) << first.err();

            const auto second = run_second(home, screen.name());
            EXPECT_EQ(second.exit_code, 0) << second.err;
            EXPECT_NE(
                second.err.find(
                    "Versari is already running with this data folder; its window was brought to the front."),
                std::string::npos)
                << second.err;
            EXPECT_EQ(second.err.find("starting on"), std::string::npos) << second.err;
            EXPECT_TRUE(
                first.wait_for("[versari][INFO] A second start brought the window to the front.", 60s))
                << first.err();
            // The first goes on; the log has one start only.
            EXPECT_EQ(::kill(first.pid(), 0), 0);
            EXPECT_EQ(count(read_all(home / "state/com.versari.desktop/logs/versari.log"), "starting on"),
                      1u);
        }
        fs::remove_all(home);
    }
}

TEST(HostWindow, ASecondStartWhoseFirstDoesNotAnswerLeavesTheDataAloneAndExitsZero) {
    // A lock held with nobody behind it; and one whose socket takes the connection but never answers.
    for (const bool silent_socket : {false, true}) {
        SCOPED_TRACE(silent_socket);
        const fs::path home = make_home("versari-host-");
        {
            HeldLock lock(home);
            ASSERT_TRUE(lock.held());
            int listener = -1;
            if (silent_socket) {
                listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string path = (data_folder(home) / "instance.sock").string();
                ASSERT_LT(path.size(), sizeof address.sun_path);
                std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(::listen(listener, 4), 0);
            }
            // No display: this start ends before it would open one.
            const auto second = run_second(home, "");
            if (listener >= 0) ::close(listener);
            EXPECT_EQ(second.exit_code, 0) << second.err;
            EXPECT_NE(
                second.err.find("Versari is already running with this data folder; it did not answer ("),
                std::string::npos)
                << second.err;
            EXPECT_NE(second.err.find("so this start leaves it alone."), std::string::npos) << second.err;
            EXPECT_EQ(second.err.find("starting on"), std::string::npos) << second.err;
            EXPECT_EQ(std::distance(fs::directory_iterator(data_folder(home)), fs::directory_iterator()),
                      silent_socket ? 2 : 1)
                << "only the lock file and the socket";
            EXPECT_FALSE(fs::exists(home / "state/com.versari.desktop/logs/versari.log"));
        }
        fs::remove_all(home);
    }
}

// A lock path that cannot be opened (here a folder) still lets only one instance run on the data folder.
TEST(HostWindow, WithALockThatCannotBeOpenedTheFirstStartStillKeepsASecondOff) {
    if (!has_xvfb()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
    const versari::testing::OwnDisplay screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    const fs::path home = make_home("versari-host-");
    fs::create_directories(data_folder(home) / "instance.lock");
    {
        HostProcess first(home, screen.name());
        ASSERT_TRUE(first.wait_for("starting on linux-x86_64", 60s)) << first.err();
        EXPECT_NE(first.err().find("The instance lock " + (data_folder(home) / "instance.lock").string() +
                                   " cannot be opened (Is a directory); a local socket keeps a second start "
                                   "off this data folder instead."),
                  std::string::npos)
            << first.err();

        const auto second = run_second(home, screen.name());
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_NE(
            second.err.find(
                "Versari is already running with this data folder; its window was brought to the front."),
            std::string::npos)
            << second.err;
        EXPECT_EQ(second.err.find("starting on"), std::string::npos) << second.err;
        EXPECT_EQ(::kill(first.pid(), 0), 0);
    }
    fs::remove_all(home);
}

TEST(HostWindow, ARestartedInstanceWaitsForItsPredecessorsLockAndThenStarts) {
    if (!has_xvfb()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
    const versari::testing::OwnDisplay screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    const fs::path home = make_home("versari-host-");
    {
        HeldLock predecessor(home);
        ASSERT_TRUE(predecessor.held());
        HostProcess restarted(home, screen.name(), "1");
        // It is at the lock while the predecessor still holds it; then the predecessor ends.
        ASSERT_TRUE(has_lock_file_open(restarted.pid(), home, 60s)) << restarted.err();
        predecessor.release();
        ASSERT_TRUE(restarted.wait_for("starting on linux-x86_64", 60s)) << restarted.err();
        EXPECT_EQ(restarted.err().find("already running"), std::string::npos) << restarted.err();
    }
    fs::remove_all(home);
}

TEST(HostWindow, OpensAt1280x800AndLogsOneStartRecordToBothOutputs) {
    if (!has_xvfb()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
    const versari::testing::OwnDisplay screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    std::string pattern = (fs::temp_directory_path() / "versari-host-XXXXXX").string();
    fs::path home = ::mkdtemp(pattern.data());
    {
        HostProcess host(home, screen.name());
        const std::string record = "[versari][INFO] Versari 0.1.5 starting on linux-x86_64";
        ASSERT_TRUE(host.wait_for(record, 60s)) << host.err();

        // The window is up (that it exists before the record is written is checked in the framework tests).
        // Only this process's window counts. A search walks every window, and one that goes meanwhile ends it
        // with an X error (BadWindow): that search is repeated, not taken as an answer.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::string id;
        while (id.empty() && std::chrono::steady_clock::now() < deadline) {
            id = run_command("DISPLAY=" + screen.name() + " timeout 10 xdotool search --onlyvisible --pid " +
                             std::to_string(host.pid()) + " --name '^Versari$' 2>/dev/null | head -1");
            if (id.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(id.empty()) << "no visible window named Versari";
        id.erase(id.find_last_not_of("\n") + 1);
        // A window mapped on a busy display may show a passing size before its configured one settles.
        std::string geometry;
        do {
            geometry =
                run_command("DISPLAY=" + screen.name() + " timeout 60 xdotool getwindowgeometry " + id);
            if (geometry.find("Geometry: 1280x800") != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_NE(geometry.find("Geometry: 1280x800"), std::string::npos) << geometry;

        host.drain();
        EXPECT_EQ(count(host.err(), "starting on"), 1u) << host.err();
        std::string log = read_all(home / "state/com.versari.desktop/logs/versari.log");
        EXPECT_EQ(count(log, "starting on"), 1u) << log;
        EXPECT_TRUE(std::regex_search(
            log,
            std::regex(
                R"(^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[versari\]\[INFO\] Versari 0\.1\.5 starting on linux-x86_64$)",
                std::regex::multiline)))
            << log;
    }
    fs::remove_all(home);
}

TEST(HostWindow, LogsItsExitAndSaysWhenThePreviousRunDidNotEndCleanly) {
    if (!has_xvfb()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
    const versari::testing::OwnDisplay screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
    std::string pattern = (fs::temp_directory_path() / "versari-host-XXXXXX").string();
    fs::path home = ::mkdtemp(pattern.data());
    const std::string started = "starting on linux-x86_64";
    const std::string unclean = "[versari][WARN] The previous run did not end cleanly.";
    {
        // A first run, killed: nothing of its own can run.
        HostProcess first(home, screen.name());
        ASSERT_TRUE(first.wait_for(started, 60s)) << first.err();
        EXPECT_EQ(first.err().find(unclean), std::string::npos) << first.err();
        EXPECT_EQ(first.end(SIGKILL), 128 + SIGKILL);
    }
    {
        // The next start says so; a signal to end is a clean exit, with its code and cause.
        HostProcess second(home, screen.name());
        ASSERT_TRUE(second.wait_for(unclean, 60s)) << second.err();
        EXPECT_EQ(second.end(SIGTERM), 128 + SIGTERM);
        EXPECT_NE(second.err().find("[versari][INFO] Versari exiting with code 143 (signal SIGTERM)"),
                  std::string::npos)
            << second.err();
    }
    {
        // After a clean exit the next start has nothing to say about it.
        HostProcess third(home, screen.name());
        ASSERT_TRUE(third.wait_for(started, 60s)) << third.err();
        third.drain();
        EXPECT_EQ(third.err().find(unclean), std::string::npos) << third.err();
        EXPECT_EQ(third.end(SIGINT), 128 + SIGINT);
    }
    const std::string log = read_all(home / "state/com.versari.desktop/logs/versari.log");
    EXPECT_EQ(count(log, "The previous run did not end cleanly."), 1u) << log;
    EXPECT_EQ(count(log, "Versari exiting with code"), 2u) << log;
    EXPECT_NE(log.find("Versari exiting with code 130 (signal SIGINT)"), std::string::npos) << log;
    fs::remove_all(home);
}
