#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "loopback_server.h"
#include "own_display.h"

using namespace std::chrono_literals;
using nlohmann::json;
using versari::testing::ChildResult;
using versari::testing::LoopbackServer;
using versari::testing::OwnDisplay;
using versari::testing::run_child;

namespace {

bool has_xvfb() { return std::filesystem::exists("/usr/bin/Xvfb"); }

// A display of this test's own with openbox managing it, so that window states work without a window manager
// touching the windows of other tests on the shared display. The manager is stopped by its own pid.
class ManagedDisplay {
  public:
    ManagedDisplay() : screen_("1600x1000x24"), display_(screen_.name()) {
        if (display_.empty()) return;
        const std::string env_display = "DISPLAY=" + display_;
        std::vector<std::string> env_text{env_display};
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with("DISPLAY=")) env_text.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* wm_argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        if (::posix_spawnp(&wm_, "openbox", nullptr, nullptr, wm_argv, envp.data()) != 0) wm_ = 0;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (wm_ != 0 && !managed() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ~ManagedDisplay() {
        if (wm_ == 0) return;
        ::kill(wm_, SIGTERM);
        ::waitpid(wm_, nullptr, 0);
    }
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    const std::string& display() const { return display_; }

    // The manager has announced itself on the root window.
    bool managed() const {
        if (display_.empty() || wm_ == 0) return false;
        const auto r =
            run_child("/usr/bin/xprop", {"-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"}, {}, 10s);
        return r.out.find("window id") != std::string::npos;
    }

  private:
    OwnDisplay screen_;
    std::string display_;
    pid_t wm_ = 0;
};

class PageHost : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!has_xvfb()) GTEST_SKIP() << "needs Xvfb (package xvfb)";
        // The runs of a test on a display of its own: on a shared one, a run that starts just as another
        // suite's last window goes can meet the server's reset and fail with "cannot open display".
        screen_ = std::make_unique<OwnDisplay>();
        ASSERT_FALSE(screen_->name().empty()) << "Xvfb did not start";
        // A folder of this run's own: another checkout's suite may run the same test at the same time, and a
        // shared name would have its set-up empty this one's data between two runs of the host.
        std::string pattern = (std::filesystem::temp_directory_path() / "versari-page-host-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override {
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    ChildResult run(const std::string& query, const std::string& service = "http://127.0.0.1:8787",
                    const std::string& page = "index.html", const std::string& display = "") {
        return run_child(VERSARI_TEST_PAGE_HOST, {query, page},
                         {{"VERSARI_SERVICE_URL", service},
                          {"DISPLAY", display.empty() ? screen_->name() : display},
                          {"XDG_DATA_HOME", (home_ / "data").string()},
                          {"XDG_STATE_HOME", (home_ / "state").string()}},
                         90s);
    }

    static json report_of(const ChildResult& r) {
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("REPORT ")) return json::parse(line.substr(7));
        }
        ADD_FAILURE() << "no report; stdout:\n" << r.out << "\nstderr:\n" << r.err;
        return json::object();
    }

    std::unique_ptr<OwnDisplay> screen_;
    std::filesystem::path home_;
};

TEST_F(PageHost, ThePagePolicyAndPermissionsHoldInTheRealView) {
    LoopbackServer service;
    LoopbackServer other;
    const auto r =
        run("scenario=policy&service=" + service.origin() + "&other=" + other.origin(), service.origin());
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const json report = report_of(r);

    EXPECT_EQ(report["version"], json({{"ok", "0.1.5"}}));
    EXPECT_EQ(report["bundleType"], json({{"ok", nullptr}}));  // a build run from its folder
    EXPECT_EQ(report["dialogSave"], json({{"error", "Command plugin:dialog|save not allowed by ACL"}}));
    EXPECT_EQ(report["noBar"], json({{"error", "Command plugin:window not allowed by ACL"}}));
    EXPECT_EQ(report["unknownHostCommand"], json({{"error", "Command no_such_command not found"}}));
    EXPECT_EQ(report["openJavascript"],
              json({{"error", "URL not allowed by the opener scope: javascript:alert(1)"}}));
    EXPECT_EQ(report["openHttps"], json({{"ok", nullptr}}));
    EXPECT_EQ(report["spellCheck"], json({{"ok", nullptr}}));
    EXPECT_EQ(
        report["spellCheckBad"],
        json({{"error", "Unsupported spell-checking language \"en_GB\": expected a tag such as \"en-US\""}}));
    EXPECT_NE(r.out.find("OPENED https://versari.test/help\n"), std::string::npos);
    EXPECT_EQ(r.out.find("OPENED javascript"), std::string::npos);

    EXPECT_EQ(report["secure"], true);
    EXPECT_EQ(report["config"], json({{"apiBaseUrl", service.origin()}}));
    EXPECT_EQ(report["inlineStyle"], "rgb(1, 2, 3)");
    EXPECT_EQ(report["injectedScriptRan"], false);
    EXPECT_EQ(report["evalRan"], false);
    EXPECT_EQ(report["wasm"], true);
    EXPECT_EQ(report["wasmType"], "application/wasm");
    EXPECT_EQ(report["wasmStreaming"], true);
    EXPECT_EQ(report["route"], true);
    EXPECT_EQ(report["serviceFetch"], "pong");
    EXPECT_TRUE(report["otherFetch"].get<std::string>().starts_with("blocked")) << report["otherFetch"];
    EXPECT_GE(service.requests(), 1);
    EXPECT_EQ(other.requests(), 0);
}

TEST_F(PageHost, TheOAuthPagesOwnInlineScriptRunsUnderItsHash) {
    // Served through the ".html" fallback, with its script's hash in its own policy header.
    const auto r = run("report", "http://127.0.0.1:8787", "oauth-callback");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(report_of(r), json({{"inlineScriptRan", true}, {"page", "/oauth-callback"}}));
}

TEST_F(PageHost, AHeldCloseKeepsTheWindowUntilThePageDestroysIt) {
    const auto r = run("scenario=close");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const json report = report_of(r);
    EXPECT_EQ(report["requests"], 1);
    EXPECT_EQ(report["visibleWhileHeld"], json({{"ok", true}}));
    EXPECT_EQ(report["close"], json({{"ok", nullptr}}));
}

TEST_F(PageHost, MaximiseTogglesUnderAWindowManager) {
    if (!std::filesystem::exists("/usr/bin/xprop")) GTEST_SKIP() << "xprop (x11-utils) is not installed";
    ManagedDisplay screen;
    if (!screen.managed()) GTEST_SKIP() << "Xvfb with openbox could not be started";
    const auto r = run("scenario=maximize", "http://127.0.0.1:8787", "index.html", screen.display());
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const json report = report_of(r);
    EXPECT_EQ(report["before"], false);
    EXPECT_EQ(report["maximized"], true);
    EXPECT_EQ(report["restored"], true);
}

TEST_F(PageHost, AnIndexedDbValueSurvivesARestart) {
    const auto first = run("scenario=store&value=Verse%20one");
    ASSERT_FALSE(first.timed_out) << first.err;
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(report_of(first)["stored"], "Verse one");
    const auto second = run("scenario=load");
    ASSERT_FALSE(second.timed_out) << second.err;
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(report_of(second)["loaded"], "Verse one");
}

TEST_F(PageHost, RestartStartsANewInstanceWithTheSameArgumentsAndEndsThisOne) {
    const auto r = run("scenario=restart&x=1");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The report comes from the second instance, which shares the first one's output.
    EXPECT_EQ(report_of(r), json({{"runs", 2}, {"search", "?scenario=restart&x=1"}}));
}

// Destroying the window and a close nobody holds both unload the page: its beforeunload listener runs to its
// end before the window goes, also when it takes a while, and the mark it stores is there at the next start.
// A listener that never ends does not keep the window.
TEST_F(PageHost, TheWindowGoesThroughThePagesUnload) {
    const struct {
        std::string query;
        json unloaded;
    } cases[] = {
        {"via=destroy", "destroy"},      {"via=close", "close"},          {"via=destroy&busy=400", "destroy"},
        {"via=close&busy=400", "close"}, {"via=destroy&hang=1", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = run("scenario=unload&" + c.query);
        ASSERT_FALSE(r.timed_out) << c.query << r.err;
        EXPECT_EQ(r.exit_code, 0) << c.query << r.err;
        const auto next = run("scenario=unloaded");
        ASSERT_FALSE(next.timed_out) << c.query << next.err;
        EXPECT_EQ(report_of(next), json({{"unloaded", c.unloaded}})) << c.query << r.err;
    }
}

// A page the user has used may ask to stay on unload; destroying the window answers "leave" (WebKit's own
// prompt would keep the window open until the run's time limit).
TEST_F(PageHost, ALeavePromptDoesNotKeepADestroyedWindow) {
    ManagedDisplay screen;  // a display of its own, so the clicks reach this window only
    if (!screen.managed()) GTEST_SKIP() << "Xvfb with openbox could not be started";
    std::atomic<bool> done = false;
    std::thread clicker([&] {
        const std::map<std::string, std::string> env{{"DISPLAY", screen.display()}};
        // Looks for the window for as long as the run lasts (a cold start under load can be slow).
        std::string id;
        while (!done && id.empty()) {
            const auto found =
                run_child("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Versari$"}, env, 10s);
            id = found.out.substr(0, found.out.find('\n'));
            if (id.empty()) std::this_thread::sleep_for(100ms);
        }
        // Clicks until the page has taken one (it registers its listener when its script runs).
        while (!done && !id.empty()) {
            run_child("/usr/bin/xdotool", {"mousemove", "--window", id, "300", "300", "click", "1"}, env,
                      10s);
            std::this_thread::sleep_for(300ms);
        }
    });
    const auto r = run("scenario=unload&via=destroy&hold=1&click=1", "http://127.0.0.1:8787", "index.html",
                       screen.display());
    done = true;
    clicker.join();
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto next = run("scenario=unloaded");
    ASSERT_FALSE(next.timed_out) << next.err;
    EXPECT_EQ(report_of(next), json({{"unloaded", "destroy"}})) << r.err;
}

TEST(HostStartUp, AnInvalidServiceAddressStopsWithOneLine) {
    const auto result = run_child(VERSARI_HOST_BIN, {},
                                  {{"VERSARI_SERVICE_URL", "http://x; script-src *"},
                                   {"DISPLAY", ""},
                                   {"XDG_DATA_HOME", ::testing::TempDir() + "/bad-address-data"},
                                   {"XDG_STATE_HOME", ::testing::TempDir() + "/bad-address-state"}},
                                  30s);
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.err, "Invalid service address: http://x; script-src *\n");
}

}  // namespace
