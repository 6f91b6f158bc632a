#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "loopback_server.h"

using namespace std::chrono_literals;
using nlohmann::json;
using versari::testing::ChildResult;
using versari::testing::LoopbackServer;
using versari::testing::run_child;

namespace {

bool has_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// openbox on the test display, for window states; stopped by its own pid.
class WindowManager {
  public:
    WindowManager() {
        char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        if (::posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
        for (int i = 0; pid_ != 0 && i < 200 && !running(); ++i) std::this_thread::sleep_for(50ms);
    }
    ~WindowManager() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // The manager has announced itself on the root window.
    bool running() const {
        const auto r = run_child("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, {}, 10s);
        return r.out.find("window id") != std::string::npos;
    }

  private:
    pid_t pid_ = 0;
};

class PageHost : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!has_display()) GTEST_SKIP() << "no display: the window tests run under xvfb-run (scripts/test)";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home_ =
            std::filesystem::path(::testing::TempDir()) / ("versari-page-host-" + std::string(info->name()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
    }
    void TearDown() override {
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    ChildResult run(const std::string& query, const std::string& service = "http://127.0.0.1:8787",
                    const std::string& page = "index.html") {
        return run_child(VERSARI_TEST_PAGE_HOST, {query, page},
                         {{"VERSARI_SERVICE_URL", service},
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
    EXPECT_EQ(report["bundleType"], json({{"ok", "deb"}}));
    EXPECT_EQ(report["dialogSave"], json({{"error", "Command plugin:dialog|save not allowed by ACL"}}));
    EXPECT_EQ(report["noBar"], json({{"error", "Command plugin:window not allowed by ACL"}}));
    EXPECT_EQ(report["unknownHostCommand"], json({{"error", "Command no_such_command not found"}}));
    EXPECT_EQ(report["openJavascript"],
              json({{"error", "URL not allowed by the opener scope: javascript:alert(1)"}}));
    EXPECT_EQ(report["openHttps"], json({{"ok", nullptr}}));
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
    WindowManager wm;
    if (!wm.running()) GTEST_SKIP() << "openbox did not start on this display";
    const auto r = run("scenario=maximize");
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
