// The real window under a display: GTK 3 and WebKitGTK, the app's scheme, the bridge, events and the opener.
// Skips without DISPLAY (scripts/test runs ctest under xvfb-run).

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "page_script.h"
#include "test_support.h"
#include "updater_server.h"
#include "versari/fw/error.h"
#include "versari/fw/host.h"
#include "versari/fw/plugins/app.h"
#include "versari/fw/plugins/event.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/plugins/opener.h"
#include "versari/fw/plugins/window.h"
#include "versari/fw/window.h"

namespace fw = versari::fw;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using versari::testing::app_window_config;
using versari::testing::pump_until;
using versari::testing::run;
using versari::testing::ScriptResult;

namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Test page</title></head>
<body>
<a id="https-blank" href="https://example.com/help" target="_blank">help</a>
<a id="https-plain" href="https://example.com/plain">plain</a>
<a id="file-blank" href="file:///etc/hostname" target="_blank">file</a>
<a id="handled" href="https://example.com/handled" target="_blank">handled</a>
<script src="/app.js"></script>
</body></html>
)";

constexpr std::string_view kScript = R"(
window.received = [];
for (const event of ['test-event', 'close-requested']) {
  window.__VERSARI_IPC__.listen(event, (payload) => window.received.push({ event, payload }));
}
document.getElementById('handled').addEventListener('click', (e) => e.preventDefault());
)";

// Frames of each kind inside the app's page; each probes for a way to the host and reports what it found.
constexpr std::string_view kFramesPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Frames</title></head>
<body>
<script>
window.reports = [];
window.addEventListener('message', (e) => { if (e.data && e.data.report) window.reports.push(e.data.report); });
</script>
<iframe src="/frame.html"></iframe>
<iframe sandbox="allow-scripts" src="/frame.html?sandboxed"></iframe>
<iframe src="data:text/html,<script src='versari://localhost/probe.js' data-kind='data'></script>"></iframe>
<iframe srcdoc="<script src='versari://localhost/probe.js' data-kind='same-origin'></script>"></iframe>
<iframe id="blank" src="about:blank"></iframe>
<script>
document.getElementById('blank').contentDocument.write(
  "<script src='versari://localhost/probe.js' data-kind='about:blank'></scr" + "ipt>");
</script>
</body></html>
)";

constexpr std::string_view kFrame = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"></head>
<body><script src="/probe.js" data-kind="plain"></script></body></html>
)";

constexpr std::string_view kProbe = R"(
(async () => {
  const kind = location.search === '?sandboxed' ? 'sandboxed' : document.currentScript.dataset.kind;
  const report = {
    kind,
    bridge: typeof window.__VERSARI_IPC__,
    handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.versari),
    answers: [],
  };
  // The frame's own relay, called as the bridge calls it.
  for (const cmd of ['echo', 'plugin:app|version']) {
    const id = `${kind}-${cmd}`;
    const answer = await new Promise((resolve) => {
      window.addEventListener('versari:answer', (e) => {
        if (typeof e.detail === 'string' && e.detail.startsWith(`${id}\n`)) resolve(e.detail.split('\n'));
      }, true);
      const text = JSON.stringify({ cmd, args: {} });
      const call = new CustomEvent('versari:call', { detail: `${id}\n${text}`, cancelable: true });
      if (window.dispatchEvent(call)) resolve([id, 'error', 'no relay']);
    });
    const reply = answer[1] === 'reply' ? JSON.parse(answer[2]) : { ok: answer[1], value: answer[2] };
    report.answers.push(`${reply.ok}: ${reply.value}`);
  }
  parent.postMessage({ report }, '*');
})();
)";

// Where a sign-in pop-up comes back to: it tries the relay a bridge would use and tells its opener what it
// got (or, without one, every page of the app on a broadcast channel).
constexpr std::string_view kReturnPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Return</title></head>
<body><script>
(async () => {
  const relay = await new Promise((resolve) => {
    window.addEventListener('versari:answer', (e) => resolve(e.detail.split('\n').slice(1).join(' ')), true);
    const call = new CustomEvent('versari:call', { detail: '1\n{"cmd":"echo","args":{}}', cancelable: true });
    if (window.dispatchEvent(call)) resolve('no relay');
  });
  const query = new URLSearchParams(location.search);
  const report = { code: query.get('code'), bridge: typeof window.__VERSARI_IPC__, relay };
  if (window.opener) window.opener.postMessage(report, location.origin);
  else new BroadcastChannel('return').postMessage(report);
})();
</script></body></html>
)";

// A provider's page that drops its opener and loads again, then sends what it had to the return page.
constexpr std::string_view kDroppingProviderPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Provider</title></head>
<body><script>
(async () => {
  if (location.hash !== '#again') {
    window.opener = null;
    location.hash = 'again';
    location.reload();
    return;
  }
  const relay = await new Promise((resolve) => {
    window.addEventListener('versari:answer', (e) => resolve(e.detail.split('\n').slice(1).join(' ')), true);
    const call = new CustomEvent('versari:call', { detail: '1\n{"cmd":"echo","args":{}}', cancelable: true });
    if (window.dispatchEvent(call)) resolve('no relay');
  });
  const code = typeof window.__VERSARI_IPC__ + '/' + relay;
  location.href = 'versari://localhost/return.html?code=' + encodeURIComponent(code);
})();
</script></body></html>
)";

class TestAssets final : public fw::AssetResolver {
  public:
    std::optional<fw::Asset> resolve(std::string_view path) const override {
        auto serve = [&](std::string_view text, std::string key) {
            fw::Asset a;
            a.bytes.assign(text.begin(), text.end());
            a.path = std::move(key);
            return a;
        };
        if (path == "/" || path == "/index.html" || path == "/other.html") return serve(kPage, "/index.html");
        if (path == "/app.js") return serve(kScript, "/app.js");
        if (path == "/frames.html") return serve(kFramesPage, "/frames.html");
        if (path == "/frame.html") return serve(kFrame, "/frame.html");
        if (path == "/probe.js") return serve(kProbe, "/probe.js");
        if (path == "/return.html") return serve(kReturnPage, "/return.html");
        return std::nullopt;
    }
};

class TestPermissions final : public fw::PermissionCheck {
  public:
    bool allowed(std::string_view key, const fw::Caller& caller) const override {
        return caller.window_label == "main" && caller.local &&
               (key.starts_with("plugin:opener|") || key.starts_with("plugin:event|") ||
                key.starts_with("plugin:window|") || key.starts_with("plugin:app|"));
    }
    bool in_scope(std::string_view plugin, std::string_view url) const override {
        return plugin == "opener" && (url.starts_with("https://") || url.starts_with("mailto:"));
    }
};

class RecordingOpener final : public fw::opener::Opener {
  public:
    void open_url(const std::string& url) override {
        std::lock_guard lock(mutex);
        urls.push_back(url);
    }
    void open_path(const std::filesystem::path& path) override { open_url(path.string()); }
    void reveal(const std::filesystem::path& path) override { open_url(path.string()); }
    std::vector<std::string> opened() {
        std::lock_guard lock(mutex);
        return urls;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> urls;
};

fw::Task<fw::Json> slow_double(const fw::Invocation& inv) {
    int n = std::get<fw::Json>(inv.payload).value("n", 0);
    int doubled = co_await inv.handle.runtime().blocking().spawn([n] {
        std::this_thread::sleep_for(50ms);
        return n * 2;
    });
    co_return fw::Json(doubled);
}

// Answers after `seconds`, as a download that stalls does (one progress event, then nothing), and counts
// the answers given.
fw::Task<fw::Json> answer_after(const fw::Invocation& inv, std::shared_ptr<std::atomic<int>> answered) {
    const int seconds = std::get<fw::Json>(inv.payload).value("seconds", 0);
    inv.handle.emit("test-event", {{"from", "answer_after"}});
    co_await inv.handle.runtime().blocking().spawn([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return true;
    });
    ++*answered;
    co_return fw::Json(seconds);
}

fw::Task<fw::Json> emit_from_worker(const fw::Invocation& inv) {
    inv.handle.emit("test-event", {{"from", "worker"}, {"n", 7}});
    co_return fw::Json(true);
}

bool test_commands(fw::Invocation& inv) {
    if (inv.command == "echo") {
        fw::run_sync(std::move(inv), [](const fw::Invocation& i) { return std::get<fw::Json>(i.payload); });
    } else if (inv.command == "fail") {
        fw::run_sync(std::move(inv),
                     [](const fw::Invocation&) -> fw::Json { throw fw::CommandError("it failed"); });
    } else if (inv.command == "byte_count") {
        fw::run_sync(std::move(inv), [](const fw::Invocation& i) {
            return i.has_bytes() ? fw::Json(std::get<fw::Bytes>(i.payload).size()) : fw::Json("not bytes");
        });
    } else if (inv.command == "slow_double") {
        fw::spawn_task(std::move(inv), slow_double);
    } else if (inv.command == "emit_from_worker") {
        fw::spawn_task(std::move(inv), emit_from_worker);
    } else {
        return false;
    }
    return true;
}

// invoke(...) in the page; the answer or the rejection value. The page writes the JSON text itself: WebKit's
// own transport of script results does not keep the order of object keys.
ScriptResult invoke(fw::Window& window, const std::string& call) {
    auto r = run(window, "try { return JSON.stringify({ok: true, value: await " + call +
                             "}); } catch (e) { return JSON.stringify({ok: false, value: e}); }");
    if (!r.ok || !r.value.is_string()) return {false, "<script failed: " + r.value.dump() + ">"};
    fw::Json answer = fw::Json::parse(r.value.get<std::string>(), nullptr, false);
    if (!answer.is_object()) return {false, "<not JSON: " + r.value.get<std::string>() + ">"};
    return {answer.value("ok", false), answer.value("value", fw::Json())};
}

// Loads `url` and waits until it has replaced the page before: a script sent while the load is still
// provisional runs in the outgoing page, and WebKit may never answer it (under load, none came in 60 s).
// False when the page did not commit within the limit.
bool load_committed(fw::Window& window, const std::string& url,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
    bool committed = false;
    auto* view = WEBKIT_WEB_VIEW(window.web_view());
    // Connected only while this call pumps the loop, so the flag outlives every call of the handler.
    const gulong watch = g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_COMMITTED) *static_cast<bool*>(data) = true;
        }),
        &committed);
    window.load(url);
    const bool done = pump_until([&] { return committed; }, limit);
    g_signal_handler_disconnect(view, watch);
    return done;
}

// WebKit's network processes among this process's children that are still running (not ended and waiting to
// be reaped).
std::vector<pid_t> running_network_processes() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) continue;
        // ") S 1234 ...": the state, then the parent.
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        std::error_code error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (parent == ::getpid() && state != 'Z' && !error && exe.filename() == "WebKitNetworkProcess") {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
            GTEST_SKIP() << "needs a display: run under xvfb-run (scripts/test does)";
        }
        setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder_.path() / "state").c_str(), 1);
    }

    std::unique_ptr<fw::Host> build(fw::SetupCallback setup = {}, fw::PopupPolicy popups = {},
                                    bool automation = false) {
        fw::HostBuilder builder;
        builder.plugin(fw::log::plugin({.outputs = {fw::log::Stderr{}}}))
            .plugin(fw::opener::plugin({.open_links_on_click = true, .opener = opener_}))
            .plugin(fw::app::plugin())
            .plugin(fw::event::plugin())
            .plugin(fw::window::plugin())
            .setup(std::move(setup))
            .invoke_handler([answered = answered_](fw::Invocation& inv) {
                if (inv.command != "answer_after") return test_commands(inv);
                fw::spawn_task(std::move(inv),
                               [answered](const fw::Invocation& i) { return answer_after(i, answered); });
                return true;
            });
        fw::AppConfig config;
        config.identifier = "com.versari.test";
        config.window = app_window_config();
        config.window.popups = std::move(popups);
        config.automation = automation;
        config.assets = std::make_shared<TestAssets>();
        config.permissions = std::make_shared<TestPermissions>();
        return builder.build(std::move(config));
    }

    // Waits until the test page's script has run.
    static bool loaded(fw::Window& window) {
        return pump_until([&] {
            auto r =
                run(window, "return Array.isArray(window.received) && document.readyState === 'complete';");
            return r.ok && r.value == true;
        });
    }

    fw::testing::TempFolder folder_;
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    std::shared_ptr<std::atomic<int>> answered_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace

TEST_F(WindowTest, OpensFromTheConfigurationAndSetupRunsOnceAfterIt) {
    // Folders an older run made open to others are made private at start.
    const fs::path web = folder_.path() / "data/com.versari.test/webview";
    std::filesystem::create_directories(web / "cache");
    for (const fs::path& dir : {web.parent_path(), web, web / "cache"}) ::chmod(dir.c_str(), 0755);
    int setups = 0;
    bool window_existed = false;
    auto host = build([&](const fw::HostHandle& h) {
        ++setups;
        window_existed = h.window("main") != nullptr;
    });
    int code = host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window* window = h.window("main");
        ASSERT_NE(window, nullptr);
        auto* gtk_window = GTK_WINDOW(window->gtk_window());
        int width = 0, height = 0;
        gtk_window_get_size(gtk_window, &width, &height);
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 800);
        EXPECT_FALSE(gtk_window_get_decorated(gtk_window));
        EXPECT_STREQ(gtk_window_get_title(gtk_window), "Versari");

        // The resize is done once the size has moved off 1280 x 800, wherever the minimum stopped it.
        gtk_window_resize(gtk_window, 500, 400);
        pump_until(
            [&] {
                gtk_window_get_size(gtk_window, &width, &height);
                return width != 1280 || height != 800;
            },
            60s);
        EXPECT_GE(width, 800);
        EXPECT_GE(height, 600);

        ASSERT_TRUE(loaded(*window));
        EXPECT_EQ(window->url(), "versari://localhost/index.html");

        // A screenshot of the whole view, kept with the build's test artefacts.
        gtk_window_resize(gtk_window, 1280, 800);
        // The view has its size once it is allocated; the snapshot is taken of that.
        GtkWidget* view = GTK_WIDGET(window->web_view());
        pump_until(
            [&] {
                return gtk_widget_get_allocated_width(view) == 1280 &&
                       gtk_widget_get_allocated_height(view) == 800;
            },
            60s);
        std::optional<std::string> saved;
        std::filesystem::create_directories(VERSARI_TEST_ARTIFACTS);
        std::string shot = std::string(VERSARI_TEST_ARTIFACTS) + "/main-window.png";
        struct Shot {
            std::string path;
            std::optional<std::string>* saved;
        } target{shot, &saved};
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(window->web_view()), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
            nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* t = static_cast<Shot*>(data);
                cairo_surface_t* surface =
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                if (surface == nullptr) {
                    *t->saved = "no snapshot";
                    return;
                }
                cairo_status_t status = cairo_surface_write_to_png(surface, t->path.c_str());
                *t->saved = std::to_string(cairo_image_surface_get_width(surface)) + "x" +
                            std::to_string(cairo_image_surface_get_height(surface)) +
                            (status == CAIRO_STATUS_SUCCESS ? "" : " not written");
                cairo_surface_destroy(surface);
            },
            &target);
        ASSERT_TRUE(pump_until([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, "1280x800");
        h.runtime();  // the runtime is there for commands
        window->close();
    });
    EXPECT_EQ(code, 0);  // the loop ended with the last window
    EXPECT_EQ(setups, 1);
    EXPECT_TRUE(window_existed);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "data/com.versari.test/webview"));
    for (const fs::path& dir : {web.parent_path(), web, web / "cache"}) {
        EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << dir;
    }
}

TEST_F(WindowTest, InvokeRoundTripsAndAWorkerEventReachesThePage) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        struct Case {
            std::string call;
            bool ok;
            fw::Json value;
        };
        for (const auto& c : std::vector<Case>{
                 {"window.__VERSARI_IPC__.invoke('echo', {a: 1, s: 'é'})", true, {{"a", 1}, {"s", "é"}}},
                 {"window.__VERSARI_IPC__.invoke('fail', {})", false, "it failed"},
                 // Halves of a surrogate pair alone, in a key or a value, or reversed, become U+FFFD.
                 {"window.__VERSARI_IPC__.invoke('echo', {'k\\udfff': ['a\\ud800b', '\\udc00\\ud800', "
                  "'\\ud83c\\udfb5']})",
                  true,
                  {{"k\xEF\xBF\xBD",
                    {"a\xEF\xBF\xBD"
                     "b",
                     "\xEF\xBF\xBD\xEF\xBF\xBD", "\xF0\x9F\x8E\xB5"}}}},
                 {"window.__VERSARI_IPC__.invoke('slow_double', {n: 21})", true, 42},
                 {"window.__VERSARI_IPC__.invoke('byte_count', new Uint8Array([1, 2, 3]))", true, 3},
                 // Messages of a megabyte or more are read off the main thread and answered as the others.
                 {"window.__VERSARI_IPC__.invoke('byte_count', new Uint8Array(3 << 20))", true, 3 << 20},
                 {"window.__VERSARI_IPC__.invoke('echo', {s: 'é'.repeat(1 << 20)}).then((v) => v.s.length)",
                  true, 1 << 20},
                 {"window.__VERSARI_IPC__.invoke('nope', {})", false, "Command nope not found"},
                 {"window.__VERSARI_IPC__.invoke('plugin:dialog|open', {})", false,
                  "Command plugin:dialog|open not allowed by ACL"},
                 {"window.__VERSARI_IPC__.invoke('plugin:app|identifier')", true, "com.versari.test"},
                 {"Promise.all([1, 2, 3, 4, 5, 6].map((n) => window.__VERSARI_IPC__.invoke('slow_double', "
                  "{n})))",
                  true,
                  {2, 4, 6, 8, 10, 12}},
             }) {
            auto r = invoke(w, c.call);
            EXPECT_EQ(r.ok, c.ok) << c.call;
            EXPECT_EQ(r.value, c.value) << c.call;
        }

        auto emitted = invoke(w, "window.__VERSARI_IPC__.invoke('emit_from_worker', {})");
        EXPECT_TRUE(emitted.ok);
        bool seen = pump_until([&] {
            auto r = run(w, "return window.received;");
            return r.ok && r.value.is_array() && !r.value.empty();
        });
        ASSERT_TRUE(seen);
        // As the page sees it, keys in the order they were written.
        EXPECT_EQ(run(w, "return JSON.stringify(window.received);").value,
                  R"([{"event":"test-event","payload":{"from":"worker","n":7}}])");
        // The bridge cannot be replaced by page code.
        auto replaced = run(
            w, "try { window.__VERSARI_IPC__ = null; } catch (e) {} return typeof window.__VERSARI_IPC__;");
        EXPECT_EQ(replaced.value, "object");
        h.window("main")->close();
    });
}

// Calls answered long after they were made, the page quiet meanwhile (a download that stalls until the
// transfer gives up): WebKit lets its own script context of the messages go while nothing happens, and an
// answer must not depend on it. Each round is a fresh chance.
TEST_F(WindowTest, CallsAnsweredAfterAQuietMinuteAnswerAndTheHostLives) {
    constexpr int kRounds = 3;
    constexpr int kSeconds = 60;
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        for (int round = 1; round <= kRounds; ++round) {
            auto started =
                run(w,
                    "window.answers = []; for (const n of [1, 2]) {"
                    "  window.__VERSARI_IPC__.invoke('answer_after', {seconds: " +
                        std::to_string(kSeconds) +
                        "}).then((v) => window.answers.push(v), (e) => window.answers.push(String(e)));"
                        "} return true;");
            ASSERT_TRUE(started.ok) << started.value;
            // Nothing asks the page anything until both have been answered.
            ASSERT_TRUE(pump_until([&] { return answered_->load() == 2 * round; },
                                   std::chrono::seconds(kSeconds + 60)));
            auto r = fw::Json();
            ASSERT_TRUE(pump_until([&] {
                r = run(w, "return window.answers;").value;
                return r.is_array() && r.size() == 2;
            })) << "round "
                << round << ": " << r;
            EXPECT_EQ(r, fw::Json::array({kSeconds, kSeconds})) << "round " << round;
        }
        w.close();
    });
}

TEST_F(WindowTest, APageGoingToAMailLinkHandsItToTheOpenerAndStays) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        const std::string mail =
            "mailto:feedback@versari.example?subject=%5BVersari%5D%20Report%20a%20bug&body=Hi%0A";
        run(w, "window.typed = 'kept'; location.href = '" + mail + "'; return true;");
        EXPECT_TRUE(pump_until([&] { return !opener_->opened().empty(); }, 60s));
        EXPECT_EQ(opener_->opened(), std::vector<std::string>{mail});
        // The same document: nothing typed in it is lost.
        EXPECT_EQ(w.url(), "versari://localhost/index.html");
        EXPECT_EQ(run(w, "return window.typed;").value, "kept");
        w.close();
    });
}

TEST_F(WindowTest, ForeignPagesAndPopupsGetNoBridgeAndLinksGoToTheOpener) {
    // A loopback server that must never be asked for anything.
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(server, 4);
    ::fcntl(server, F_SETFL, O_NONBLOCK);
    const std::string loopback = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));

        // Plain navigation to a loopback http page is refused; the window stays on the app.
        run(w, "location.href = '" + loopback + "'; return true;");
        pump_until([] { return false; }, 2s);
        EXPECT_EQ(w.url(), "versari://localhost/index.html");
        EXPECT_LT(::accept(server, nullptr, nullptr), 0) << "the loopback page was requested";

        // A _blank https link goes to the opener and the window does not navigate.
        run(w, "document.getElementById('https-blank').click(); return true;");
        EXPECT_TRUE(pump_until([&] { return !opener_->opened().empty(); }, 60s));
        EXPECT_EQ(opener_->opened(), std::vector<std::string>{"https://example.com/help"});
        // A file: link is left to the page (and then refused); a link the page handled is left alone.
        run(w,
            "document.getElementById('file-blank').click(); document.getElementById('handled').click(); "
            "return true;");
        pump_until([] { return false; }, 1s);
        EXPECT_EQ(opener_->opened().size(), 1u);
        EXPECT_EQ(w.url(), "versari://localhost/index.html");

        // Without a pop-up policy no pop-up opens.
        auto popup = run(
            w, "const p = window.open('/other.html', '_blank', 'width=400,height=300'); return p === null;");
        EXPECT_EQ(popup.value, true);
        EXPECT_EQ(run(w, "return typeof window.__VERSARI_IPC__;").value, "object");
        w.close();
    });
    ::close(server);
}

// The web view window the main one has in front of it, if any.
GtkWindow* popup_of(fw::Window& main) {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (gtk_window_get_transient_for(window) == GTK_WINDOW(main.gtk_window()) && child != nullptr &&
            WEBKIT_IS_WEB_VIEW(child))
            found = window;
    }
    g_list_free(all);
    return found;
}

// A sign-in: the page opens a loopback page of the policy, which sends it on to the return page; the code
// comes back to the page by a window message, and nothing in the pop-up could reach the host.
TEST_F(WindowTest, APopupOfThePolicyOpensWithoutTheBridgeAndBringsTheCodeBack) {
    using Server = fw::testing::UpdateServer;
    Server server(Server::Route([](const std::string& target) {
        Server::Reply reply;
        if (target.starts_with("/authorize")) {
            reply.status = 302;
            reply.location = "versari://localhost/return.html?code=" + target.substr(target.find('?') + 1);
        } else if (target.starts_with("/provider")) {
            reply.body = kDroppingProviderPage;
            reply.content_type = "text/html";
        }
        return reply;
    }));
    const std::string origin = server.origin();
    const std::string other = "http://localhost" + origin.substr(origin.rfind(':'));

    auto host = build({}, fw::PopupPolicy{.origins = {origin},
                                          .return_url = "versari://localhost/return.html",
                                          .width = 540,
                                          .height = 660});
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        run(w,
            "window.codes = []; window.addEventListener('message', (e) => window.codes.push("
            "{ origin: e.origin, ...e.data })); new BroadcastChannel('return').onmessage = (e) => "
            "window.codes.push({ origin: 'channel', ...e.data }); return true;");
        auto codes_seen = [&](int n) {
            return pump_until(
                [&] {
                    auto r = run(w, "return window.codes.length;");
                    return r.ok && r.value == n;
                },
                60s);
        };

        // Only the policy's origins open.
        for (const std::string& url :
             std::vector<std::string>{"/other.html", other + "/authorize?x", "https://example.com/",
                                      "file:///etc/hostname", "about:blank"}) {
            EXPECT_EQ(run(w, "return window.open('" + url + "', '_blank') === null;").value, true) << url;
        }
        EXPECT_EQ(popup_of(w), nullptr);

        EXPECT_EQ(
            run(w, "window.popup = window.open('" + origin +
                       "/authorize?c1', 'sign-in', 'width=540,height=660'); return window.popup !== null;")
                .value,
            true);
        // One at a time.
        EXPECT_EQ(run(w, "return window.open('" + origin + "/authorize?c9', '_blank') === null;").value,
                  true);
        ASSERT_TRUE(codes_seen(1));
        EXPECT_EQ(run(w, "return JSON.stringify(window.codes[0]);").value,
                  R"({"origin":"versari://localhost","code":"c1","bridge":"undefined","relay":"no relay"})");
        GtkWindow* popup = popup_of(w);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(popup)));
        int width = 0, height = 0;
        gtk_window_get_size(popup, &width, &height);
        EXPECT_EQ(width, 540);
        EXPECT_EQ(height, 660);

        // The pop-up goes nowhere else: not to another origin, not to the app's other pages.
        for (const std::string& url : {other + "/elsewhere", std::string("versari://localhost/index.html")}) {
            run(w, "window.popup.location.href = '" + url + "'; return true;");
            pump_until([] { return false; }, 2s);
            EXPECT_EQ(run(w, "return window.popup.location.pathname + window.popup.location.search;").value,
                      "/return.html?code=c1")
                << url;
        }
        for (const auto& target : server.targets()) EXPECT_FALSE(target.starts_with("/elsewhere")) << target;

        // A pop-up page that drops its opener still gets none of the window's scripts, on the return page
        // or on the provider's page reloaded without its opener.
        run(w,
            "window.popup.opener = null; window.popup.location.href = '/return.html?code=c3'; return true;");
        ASSERT_TRUE(codes_seen(2));
        EXPECT_EQ(run(w, "return JSON.stringify(window.codes[1]);").value,
                  R"({"origin":"channel","code":"c3","bridge":"undefined","relay":"no relay"})");
        run(w, "window.popup.location.href = '" + origin + "/provider'; return true;");
        ASSERT_TRUE(codes_seen(3));
        EXPECT_EQ(
            run(w, "return JSON.stringify(window.codes[2]);").value,
            R"({"origin":"channel","code":"undefined/no relay","bridge":"undefined","relay":"no relay"})");

        // Its page's close takes its window away; then another may open.
        run(w, "window.popup.close(); return true;");
        EXPECT_TRUE(pump_until([&] { return popup_of(w) == nullptr; }, 60s));
        EXPECT_EQ(run(w, "return window.popup.closed;").value, true);
        EXPECT_EQ(run(w, "window.popup = window.open('" + origin +
                             "/authorize?c2', 'sign-in'); return window.popup !== null;")
                      .value,
                  true);
        ASSERT_TRUE(codes_seen(4));
        EXPECT_EQ(run(w, "return window.codes[3].code;").value, "c2");
        EXPECT_EQ(run(w, "return typeof window.__VERSARI_IPC__;").value, "object");
        w.close();  // the pop-up goes with it
    });
}

// The window's own answer to capture requests. With WebKit's generated devices (the automation build) and no
// driver session, WebKit asks the window for each capture, as it asks for a real microphone: the main page
// gets its microphone and its inputs' names, never a camera or the screen; a sign-in pop-up gets no capture.
TEST_F(WindowTest, CaptureIsTheMainPagesMicrophoneOnlyAndNoPopupsAtAll) {
#ifndef VERSARI_AUTOMATION
    GTEST_SKIP() << "WebKit's generated devices come with the automation build only";
#endif
    using Server = fw::testing::UpdateServer;
    Server server(Server::Route([](const std::string& target) {
        Server::Reply reply;
        reply.status = 302;
        reply.location = "versari://localhost/return.html?code=" + target.substr(target.find('?') + 1);
        return reply;
    }));
    auto host = build({},
                      fw::PopupPolicy{.origins = {server.origin()},
                                      .return_url = "versari://localhost/return.html",
                                      .width = 540,
                                      .height = 660},
                      true);
    // The outcome of each request, from the page whose navigator is given: "granted" (its tracks stopped at
    // once), the refusal's name, or "no capture" where the page has no media devices at all.
    const std::string probe = R"(
      const outcome = (ask) => {
        if (!nav.mediaDevices) return Promise.resolve('no capture');
        return nav.mediaDevices.getUserMedia(ask).then(
          (stream) => { stream.getTracks().forEach((t) => t.stop()); return 'granted'; }, (e) => e.name);
      };
      const answers = {
        audio: await outcome({ audio: true }),
        video: await outcome({ video: true }),
        both: await outcome({ audio: true, video: true }),
      };
      // Names only come with granted access, as for the Recording page.
      const inputs = nav.mediaDevices
        ? (await nav.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput') : [];
      return JSON.stringify({ ...answers, named: inputs.length > 0 && inputs.every((d) => d.label !== '') });)";
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        EXPECT_EQ(run(w, "const nav = navigator;" + probe).value,
                  R"({"audio":"granted","video":"NotAllowedError","both":"NotAllowedError","named":true})");

        run(w,
            "window.codes = []; window.addEventListener('message', (e) => window.codes.push(e.data.code)); "
            "window.popup = window.open('" +
                server.origin() + "/authorize?c1', 'sign-in'); return true;");
        ASSERT_TRUE(pump_until(
            [&] {
                auto r = run(w, "return window.codes.length;");
                return r.ok && r.value == 1;
            },
            60s));
        ASSERT_NE(popup_of(w), nullptr);
        // The pop-up's return page is the app's origin, so the main page reaches its navigator.
        EXPECT_EQ(run(w, "const nav = window.popup.navigator;" + probe).value,
                  R"({"audio":"no capture","video":"no capture","both":"no capture","named":false})");
        w.close();
    });
}

// Only the app page's top frame reaches the host: a frame inside it, whatever it loaded, has no bridge and no
// message handler, and what it sends through its own relay is refused.
TEST_F(WindowTest, FramesInsideThePageAreRefused) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        if (!load_committed(w, "versari://localhost/frames.html")) {
            ADD_FAILURE() << "the frames page did not replace the first one";
            w.close();
            return;
        }
        const std::vector<std::string> kinds = {"about:blank", "data", "plain", "same-origin", "sandboxed"};
        ScriptResult reports;
        const bool reported = pump_until(
            [&] {
                reports = run(w, "return Array.isArray(window.reports) ? window.reports : [];");
                return reports.ok && reports.value.size() >= kinds.size();
            },
            60s);
        EXPECT_TRUE(reported) << reports.value;
        // What a page that did not answer leaves is no list of reports; the window must still go.
        if (!reported || !reports.value.is_array()) {
            w.close();
            return;
        }
        std::vector<std::string> seen;
        for (const auto& report : reports.value) {
            const std::string kind = report.value("kind", "");
            seen.push_back(kind);
            EXPECT_EQ(report["bridge"], "undefined") << kind;
            EXPECT_EQ(report["handler"], "undefined") << kind;
            const fw::Json refused = {"false: Command echo not allowed by ACL",
                                      "false: Command plugin:app|version not allowed by ACL"};
            EXPECT_EQ(report["answers"], refused) << kind;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, kinds);
        // The top frame itself still may.
        EXPECT_EQ(invoke(w, "window.__VERSARI_IPC__.invoke('echo', {n: 1})").value, fw::Json({{"n", 1}}));
        w.close();
    });
}

TEST_F(WindowTest, CloseIsHeldForAListeningPage) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        EXPECT_TRUE(
            invoke(w, "window.__VERSARI_IPC__.invoke('plugin:event|listen', {event: 'close-requested'})").ok);
        w.close();
        bool asked = pump_until([&] {
            auto r = run(w, "return window.received.some((d) => d.event === 'close-requested');");
            return r.ok && r.value == true;
        });
        EXPECT_TRUE(asked);
        ASSERT_NE(h.window("main"), nullptr);  // still open
        // The page lets it go.
        run(w, "window.__VERSARI_IPC__.invoke('plugin:window|destroy', {label: 'main'}); return true;");
    });
}

// Workers keep sending events and answers while the window closes and the host is torn down on the main
// thread: they reach the loop through a queue that outlives the GTK side, never the GTK side itself (the
// race detector's run, make tsan, checks the rest).
TEST_F(WindowTest, WorkersEmittingWhileTheHostGoesDownDoNotTouchItsWindows) {
    auto host = build();
    std::atomic<bool> stop = false;
    std::vector<std::thread> workers;
    const int code = host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window* window = h.window("main");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(loaded(*window));
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([handle = h, &stop, i] {
                while (!stop) {
                    handle.emit("tick", fw::Json{{"worker", i}});
                    handle.run_on_main([] {});
                    std::this_thread::sleep_for(1ms);
                }
            });
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    host.reset();
    stop = true;
    for (auto& worker : workers) worker.join();
}

// The network process writes the page's local storage out when the host lets the web context go, and ends
// only after that: a host that has gone has waited for it, so the next start finds what the page stored (a
// process that outlived its host left the next start reading the old values).
TEST_F(WindowTest, TheHostEndsAfterItsNetworkProcessHasWrittenTheSiteData) {
    auto host = build();
    std::vector<pid_t> network;
    const int code = host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(loaded(w));
        EXPECT_EQ(run(w, "localStorage.setItem('kept', 'yes'); return true;").value, true);
        network = running_network_processes();
        w.close();
    });
    EXPECT_EQ(code, 0);
    host.reset();
    EXPECT_FALSE(network.empty()) << "the page's network process was not found";
    EXPECT_EQ(running_network_processes(), std::vector<pid_t>{});
}
