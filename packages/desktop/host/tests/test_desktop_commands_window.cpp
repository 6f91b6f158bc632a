// The desktop commands as the page calls them: the real window, bridge and GTK choosers (in-process, so the
// test can drive them). Skips without DISPLAY (scripts/test runs ctest under xvfb-run).
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "main/router.h"
#include "page_script.h"
#include "scratch_folder.h"
#include "versari/fw/host.h"
#include "versari/fw/plugins/dialog.h"
#include "versari/fw/plugins/opener.h"
#include "versari/fw/window.h"

// Last: Xlib's macros (None, True, ...) would clash with the headers above.
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using namespace std::chrono_literals;
using versari::testing::app_window_config;
using versari::testing::page_bridge_ready;
using versari::testing::pump_until;
using versari::testing::read_bytes;
using versari::testing::run;
using versari::testing::ScratchFolder;
using versari::testing::ScriptResult;

// The page only sets a flag; the tests drive it by running scripts in it.
constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Test page</title></head>
<body><script>window.ready = true;</script></body></html>
)";

// Serves the one page under both "/" and "/index.html", with "/index.html" as the asset's path in
// both cases. Another path gives nullopt.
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

// Stores the paths it is asked to open instead of launching a file manager. The mutex lets a
// command call open_path on a thread other than the one that reads the list, and opened() hands
// out a copy taken under that lock.
class RecordingOpener final : public fw::opener::Opener {
  public:
    void open_url(const std::string&) override {}
    void open_path(const fs::path& path) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(path);
    }
    void reveal(const fs::path&) override {}
    std::vector<fs::path> opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    std::mutex mutex_;
    std::vector<fs::path> opened_;
};

// Starts the page's invoke without waiting, so the test can answer a chooser meanwhile.
void start(fw::Window& window, const std::string& name, const std::string& args_js) {
    // Clearing window.answer first keeps answer() from picking up the result of an earlier call.
    // The script returns true without awaiting the promise, so the test regains control while the
    // command is pending. args_js is pasted in as a JavaScript expression, which lets a test build
    // huge arguments in the page with repeat().
    run(window, "window.answer = undefined; window.__VERSARI_IPC__.invoke('" + name + "', " + args_js +
                    ").then((value) => { window.answer = {ok: true, value}; },"
                    " (value) => { window.answer = {ok: false, value}; }); return true;");
}

// Polls the page until the slot filled by start() holds an object. A command that answers null is
// still told apart from one that has not answered, because start() wraps the value as {ok: true,
// value: null}. If the wait runs out, the default ScriptResult comes back.
ScriptResult answer(fw::Window& window) {
    ScriptResult got;
    pump_until([&] {
        auto r = run(window, "return window.answer === undefined ? null : window.answer;");
        if (r.ok && r.value.is_object()) got = {r.value["ok"].get<bool>(), r.value["value"]};
        return r.ok && r.value.is_object();
    });
    return got;
}

// For commands that finish without a user. One that opens a chooser needs start(), then the
// chooser handling, then answer(), since this call would wait for an answer nobody triggers.
ScriptResult call(fw::Window& window, const std::string& name, const std::string& args_js = "{}") {
    start(window, name, args_js);
    return answer(window);
}

// The in-process chooser among the top-level windows.
GtkFileChooserDialog* find_chooser() {
    GtkFileChooserDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        // A hidden dialog can stay in GTK's list of top-level windows until it is destroyed, so an
        // answered chooser must be told apart by its visibility. With several visible, the last in
        // the list is returned.
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_FILE_CHOOSER_DIALOG(item->data);
        }
    }
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(toplevels);
    return found;
}

// Gives nullptr if no chooser shows up before pump_until stops waiting, so callers assert on the
// result before they use it.
GtkFileChooserDialog* wait_for_chooser() {
    GtkFileChooserDialog* chooser = nullptr;
    pump_until([&] { return (chooser = find_chooser()) != nullptr; });
    return chooser;
}

// Clicks the dialog's real button, so the chooser's own handling of the click runs as it would for
// a user. The assertion leaves only this helper: the calling test goes on after a failure here.
void press(GtkFileChooserDialog* chooser, GtkResponseType response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response);
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
}

// Signal handler for go_to_folder; the user data is the address of its local counter.
void count_change(GtkFileChooser*, gpointer counter) { ++*static_cast<int*>(counter); }

// Moves the chooser to `folder` and waits until it has gone there, as a user waits for the listing: an
// answer given while the chooser is still changing folder is dropped by GTK.
void go_to_folder(GtkFileChooserDialog* chooser, const fs::path& folder) {
    int changes = 0;
    // Connected before the folder is set, so that a change reported at once is counted too. The
    // handler holds the address of a local variable and must be disconnected before this function
    // returns.
    const gulong handler =
        g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(count_change), &changes);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    EXPECT_TRUE(pump_until([&] { return changes > 0; }, 60s));
    // The predicate is never true, so this just runs the event loop for one more second after the
    // signal, giving the chooser time to settle.
    pump_until([] { return false; }, 1s);
    g_signal_handler_disconnect(chooser, handler);
}

// Counts where find_chooser() returns just one, so that two choosers open at once can be noticed.
int visible_choosers() {
    int count = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) ++count;
    }
    g_list_free(toplevels);
    return count;
}

// What a window manager sends when the user closes the window by its frame.
bool send_window_manager_close(fw::Window& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    // Without a realized window, or on a display other than X11, there is nothing to send the
    // event to; the caller then skips the rest of its test.
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdk);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32 the payload is read from the longs in data.l: first the protocol atom, then a
    // timestamp. This is the WM_PROTOCOLS message by which a window manager asks a client to
    // close, as opposed to destroying the window itself.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is this process.
    XSendEvent(display, GDK_WINDOW_XID(gdk), False, NoEventMask, &event);
    // Xlib buffers requests, so the event might otherwise stay in the buffer while the test waits
    // for its effect.
    XFlush(display);
    return true;
}

// Closes a chooser a failed expectation left open, so that the window can close.
void close_leftover_chooser() {
    if (GtkFileChooserDialog* chooser = find_chooser()) press(chooser, GTK_RESPONSE_CANCEL);
}

std::string current_name(GtkFileChooserDialog* chooser) {
    // GTK returns a newly allocated string that the caller must free; a null one is turned into an
    // empty string.
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    std::string out = name != nullptr ? name : "";
    g_free(name);
    return out;
}

// Runs the commands in a real window. SetUp only prepares the environment, and each test then
// calls build() itself, so the variables are in place before the host exists.
class DesktopCommandsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty DISPLAY counts as unset. Skipping in SetUp also keeps the test body from
        // running, so no host is built without a display.
        if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
            GTEST_SKIP() << "needs a display: run under xvfb-run (scripts/test does)";
        }
        // The in-process chooser, and no desktop settings service to write the chooser's state to.
        setenv("GTK_USE_PORTAL", "0", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // Points the data and state folders into the scratch folder, away from the user's own. The
        // log folder test relies on this when it expects its path below "state".
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }

    std::unique_ptr<fw::Host> build() {
        fw::HostBuilder builder;
        // The dialog plug-in is the real one, so GTK choosers open; only the opener is replaced.
        // The fixture shares ownership of it and can read the recorded paths after the command has
        // run.
        builder.plugin(fw::opener::plugin({.opener = opener_}))
            .plugin(fw::dialog::plugin())
            .invoke_handler(versari::host::invoke_handler);
        fw::AppConfig config;
        // Shows up as a folder name in the log path: state/com.versari.desktop/logs.
        config.identifier = "com.versari.desktop";
        config.window = app_window_config();
        config.assets = std::make_shared<TestAssets>();
        return builder.build(std::move(config));
    }

    ScratchFolder dir_;
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
};

}  // namespace

TEST_F(DesktopCommandsWindow, SystemInformationAndTheLogFolderRoundTrip) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));

        EXPECT_EQ(call(w, "client_platform").value, "linux-x86_64");

        // The page turns the answer into text before returning it, so the key order and exact form
        // can be compared as well, which a parsed object would not show.
        auto hardware =
            run(w, "return JSON.stringify(await window.__VERSARI_IPC__.invoke('get_hardware_info', {}));");
        ASSERT_TRUE(hardware.ok) << hardware.value;
        // The core count varies by machine, so the pattern takes a whole number from 1 up without
        // a leading zero, such as 8 or 16. The rest must match exactly.
        EXPECT_TRUE(std::regex_match(
            hardware.value.get<std::string>(),
            std::regex(R"(\{"cpuCores":[1-9][0-9]*,"gpuAvailable":false,"gpuBackend":"CPU only"\})")))
            << hardware.value;

        auto devices = call(w, "list_audio_devices");
        // The test machine may have no audio device at all, so only the shape of the answer is
        // checked and an empty list passes.
        EXPECT_TRUE(devices.ok) << devices.value;
        EXPECT_TRUE(devices.value.is_array()) << devices.value;

        EXPECT_EQ(call(w, "open_log_folder").value, nullptr);
        // Comparing the whole list also proves that the folder was handed over exactly once.
        EXPECT_EQ(opener_->opened(), std::vector<fs::path>{dir_ / "state" / "com.versari.desktop" / "logs"});
        // The window has to be closed as the last step, since run_until_closed keeps running the
        // event loop until then.
        w.close();
    });
}

TEST_F(DesktopCommandsWindow, SaveChooserProposesTheNameAndFilterAndWritesOnAccept) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));
        auto* main_window = GTK_WINDOW(w.gtk_window());

        // Cancelled: false, nothing written.
        start(w, "export_text_file",
              "{suggestedName: '../../notes.md', contents: 'x', filterName: 'Markdown', filterExtensions: "
              "['md']}");
        // The command is still pending here. Waiting pumps the event loop, which the chooser needs
        // in order to appear.
        GtkFileChooserDialog* chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        // Being transient for the main window ties the chooser to it, and being modal keeps input
        // from the window underneath.
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), main_window);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
        // Only the last component of '../../notes.md' is proposed, so the page cannot steer the
        // chooser into another folder by the name.
        EXPECT_EQ(current_name(chooser), "notes.md");
        EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
        GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
        // Exactly one filter: no extra entry such as one for all files is offered beside the
        // requested one.
        EXPECT_EQ(g_slist_length(filters), 1U);
        g_slist_free(filters);
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
        ASSERT_NE(filter, nullptr);
        EXPECT_STREQ(gtk_file_filter_get_name(filter), "Markdown");
        press(chooser, GTK_RESPONSE_CANCEL);
        auto cancelled = answer(w);
        // A cancelled save is an ordinary result: the promise resolves with false and is not
        // rejected.
        EXPECT_TRUE(cancelled.ok);
        EXPECT_EQ(cancelled.value, false);

        // Accepted: the file holds the page's text byte for byte; no filter without extensions.
        start(w, "export_text_file",
              "{suggestedName: 'song.txt', contents: 'la\\r\\nl\\u00e9', filterName: 'Text'}");
        // Each request opens its own dialog, so the pointer has to be fetched again; the old one
        // must not be used after its answer.
        chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
        // A filterName without filterExtensions adds no filter.
        EXPECT_EQ(g_slist_length(filters), 0U);
        g_slist_free(filters);
        go_to_folder(chooser, dir_.path());
        press(chooser, GTK_RESPONSE_ACCEPT);
        auto written = answer(w);
        EXPECT_TRUE(written.ok) << written.value;
        EXPECT_EQ(written.value, true);
        EXPECT_EQ(read_bytes(dir_ / "song.txt"), "la\r\nl\xC3\xA9");

        // A long text is written whole; the page's window stays responsive while the chooser is up.
        start(w, "export_text_file", "{suggestedName: 'long.txt', contents: 'ab'.repeat(5 * 1024 * 1024)}");
        chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        // A script can only be answered here if the event loop and the page keep running while the
        // command waits for the chooser.
        EXPECT_EQ(run(w, "return 1 + 1;").value, 2);
        go_to_folder(chooser, dir_.path());
        press(chooser, GTK_RESPONSE_ACCEPT);
        EXPECT_EQ(answer(w).value, true);
        // The text is 'ab', 2 bytes, repeated 5 * 1024 * 1024 times, which makes 10 MiB or
        // 10485760 bytes.
        EXPECT_EQ(fs::file_size(dir_ / "long.txt"), 10U * 1024 * 1024);

        // Requests past the chooser's limits are refused before any chooser opens.
        const std::pair<std::string, std::string> refused[] = {
            {"{suggestedName: 'a', contents: '', filterName: 'Text', filterExtensions: "
             "Array(101).fill('txt')}",
             "the number of filterExtensions must be at most 100 (got 101)"},
            {"{suggestedName: 'a', contents: '', filterName: 'Text', filterExtensions: "
             "Array(100000).fill('t')}",
             "the number of filterExtensions must be at most 100 (got 100000)"},
            {"{suggestedName: 'a', contents: '', filterName: 'Text', filterExtensions: ['x'.repeat(65)]}",
             "a filter extension in bytes must be at most 64 (got 65)"},
            {"{suggestedName: 'a', contents: '', filterName: 'x'.repeat(257), filterExtensions: ['txt']}",
             "filterName in bytes must be at most 256 (got 257)"},
            {"{suggestedName: 'n'.repeat(10 * 1024 * 1024), contents: ''}",
             "suggestedName in bytes must be at most 4096 (got 10485760)"},
        };
        // Three of the rows are one past their limit: 101 extensions against 100, 65 bytes against
        // 64 and 257 against 256. The other two are far past it. call() is enough here because a
        // refusal needs no chooser to be answered.
        for (const auto& [args, text] : refused) {
            const auto got = call(w, "export_text_file", args);
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.value, "Invalid export request: " + text);
            // Looked for after the answer has arrived, when a chooser opened by the refused
            // request would still be on screen.
            EXPECT_EQ(find_chooser(), nullptr);
        }
        close_leftover_chooser();
        w.close();
    });
}

TEST_F(DesktopCommandsWindow, FolderChooserAnswersThePathOrNull) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));

        start(w, "pick_folder", "{}");
        GtkFileChooserDialog* chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)),
                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(w.gtk_window()));
        press(chooser, GTK_RESPONSE_CANCEL);
        // Cancelling gives null here, where export_text_file gives false.
        EXPECT_EQ(answer(w).value, nullptr);

        // The spaces and the non-ASCII letters show that the path reaches the page unchanged.
        fs::create_directory(dir_ / "Lieder für Zoë");
        start(w, "pick_folder", "{}");
        chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        // As a user would: open the parent and select the folder once its listing has loaded.
        const fs::path folder = dir_ / "Lieder für Zoë";
        go_to_folder(chooser, dir_.path());
        // The selection is repeated on each poll, because one made before the folder is listed may
        // not take. Reading the filename back shows when it has, and each string GTK returns is
        // freed before the next try.
        EXPECT_TRUE(pump_until([&] {
            gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), folder.c_str());
            gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            const bool done = selected != nullptr && folder == selected;
            g_free(selected);
            return done;
        }));
        press(chooser, GTK_RESPONSE_ACCEPT);
        auto picked = answer(w);
        EXPECT_TRUE(picked.ok) << picked.value;
        EXPECT_EQ(picked.value, folder.string());
        close_leftover_chooser();
        w.close();
    });
}

TEST_F(DesktopCommandsWindow, PageAlertAndConfirmAreRefusedWithoutAnyDialog) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));
        // alert() has to return undefined like the browser's own, even though nothing is shown.
        auto alerted = run(w, "return window.alert('hello') === undefined;");
        EXPECT_EQ(alerted.value, true);
        // Unlike the alert, the confirm is awaited and its rejection caught. Had it been answered,
        // the script would return 'answered' and the comparison below would fail.
        auto confirmed =
            run(w, "try { await window.confirm('sure?'); return 'answered'; } catch (e) { return e; }");
        EXPECT_EQ(confirmed.value, "Command plugin:dialog|confirm not allowed by ACL");
        // Gives a dialog that opens late a second to appear before the windows are counted.
        pump_until([] { return false; }, 1s);
        int others = 0;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            // Counts visible top-level windows of whatever kind, since an alert or a confirm would
            // not be a file chooser.
            if (item->data != w.gtk_window() && gtk_widget_get_visible(GTK_WIDGET(item->data))) ++others;
        }
        g_list_free(toplevels);
        EXPECT_EQ(others, 0) << "a window besides the main one opened";
        w.close();
    });
}

// Text from a page that bypasses the bridge's writer: each message gets one answer, and the host lives on.
TEST_F(DesktopCommandsWindow, MessagesTooDeepOrUnreadableAreRefusedWithOneText) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));
        struct Case {
            const char* what;
            // A JavaScript expression that the page evaluates to get the message text, so a text
            // of a million brackets takes only a few characters here.
            std::string text_js;
            std::string answer;  // the start of the refusal
        };
        const std::vector<Case> cases = {
            {"a million open arrays", "'['.repeat(1000000)",
             "Invalid command message: nested deeper than 512 levels"},
            {"arguments nested a million deep",
             R"('{"cmd":"client_platform","args":' + '{"a":'.repeat(1000000) + '1' + '}'.repeat(1000001))",
             "Invalid command message: nested deeper than 512 levels"},
            {"a plug-in command nested a million deep",
             R"('{"cmd":"plugin:dialog|open","args":{"a":' + '['.repeat(1000000) + ']'.repeat(1000000) + '}}')",
             "Invalid command message: nested deeper than 512 levels"},
            {"a lone surrogate written as an escape",
             R"('{"cmd":"export_text_file","args":{"contents":"a\\ud800b"}}')", "Invalid command message: "},
            {"not JSON", "'cmd'", "Invalid command message: "},
        };
        for (const Case& c : cases) {
            auto raw = run(w, versari::testing::raw_message_script(c.text_js));
            ASSERT_TRUE(raw.ok && raw.value.contains("reply")) << c.what << ": " << raw.value;
            // The reply arrives as JSON text inside the script's result, so it has to be parsed a
            // second time.
            fw::Json reply = fw::Json::parse(raw.value["reply"].get<std::string>());
            EXPECT_EQ(reply["ok"], false) << c.what;
            // Only the start is compared. For the last two cases the expected text ends after the
            // common prefix, which leaves the detail that follows it open.
            EXPECT_TRUE(reply["value"].is_string() && reply["value"].get<std::string>().starts_with(c.answer))
                << c.what << ": " << reply["value"];
        }
        // Through the bridge, too deep for its writer: refused in the page, before the host.
        auto deep = call(w, "client_platform",
                         "(() => { let a = 1; for (let i = 0; i < 1000000; i++) a = [a]; return {a}; })()");
        EXPECT_FALSE(deep.ok);
        // This text names the command, unlike the "Invalid command message" replies above, which
        // shows that the refusal came from another place.
        EXPECT_TRUE(
            deep.value.get<std::string>().starts_with("Command client_platform has arguments that are "
                                                      "not JSON"))
            << deep.value;
        // A 10 MB text under a key the command does not read.
        start(w, "pick_folder", "{unknown: 'x'.repeat(10 * 1024 * 1024)}");
        GtkFileChooserDialog* chooser = wait_for_chooser();
        // The chooser appears despite the huge argument: a key that the command does not read is
        // no reason to refuse the call.
        ASSERT_NE(chooser, nullptr);
        press(chooser, GTK_RESPONSE_CANCEL);
        EXPECT_EQ(answer(w).value, nullptr);
        // The host still serves an ordinary command after all the refused messages.
        EXPECT_EQ(call(w, "client_platform").value, "linux-x86_64");
        w.close();
    });
}

// Lyrics cut inside a surrogate pair still export: the lone half becomes U+FFFD.
TEST_F(DesktopCommandsWindow, ALoneSurrogateIsWrittenAsTheReplacementCharacter) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));
        // JavaScript turns the escape into a real lone half inside the string, so the bridge's
        // writer gets to handle it. A raw message that carries the same escape in its JSON text is
        // refused in the test above.
        start(w, "export_text_file", "{suggestedName: 'cut.txt', contents: 'a\\ud800b', filterName: 'Text'}");
        GtkFileChooserDialog* chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        go_to_folder(chooser, dir_.path());
        press(chooser, GTK_RESPONSE_ACCEPT);
        auto written = answer(w);
        EXPECT_TRUE(written.ok) << written.value;
        // EF BF BD is U+FFFD in UTF-8. The literal is split because "b" is a hex digit and would
        // otherwise be read as part of the last escape.
        EXPECT_EQ(read_bytes(dir_ / "cut.txt"),
                  "a\xEF\xBF\xBD"
                  "b");
        close_leftover_chooser();
        w.close();
    });
}

TEST_F(DesktopCommandsWindow, ASecondChooserWaitsForTheFirstAndAWindowCloseCancelsTheChooserAndCloses) {
    auto host = build();
    // Declared outside the callback so that it can be checked again after the event loop has
    // ended.
    bool closed = false;
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));
        // Both calls are started by one script and push their results into a list. The single slot
        // used by start() could not hold two answers or show which came first.
        run(w,
            "window.answers = []; for (const n of [1, 2]) window.__VERSARI_IPC__.invoke('pick_folder', {})"
            ".then((v) => window.answers.push(v), (e) => window.answers.push('failed: ' + e)); return true;");
        GtkFileChooserDialog* chooser = wait_for_chooser();
        ASSERT_NE(chooser, nullptr);
        // Time for a second chooser to show up, were it not held back.
        pump_until([] { return false; }, 1s);
        EXPECT_EQ(visible_choosers(), 1);
        press(chooser, GTK_RESPONSE_CANCEL);
        // The second opens once the first has answered (the first is hidden by then; GTK may give the new
        // one the old one's address).
        EXPECT_TRUE(pump_until(
            [&] { return find_chooser() != nullptr && run(w, "return window.answers.length;").value == 1; }));
        EXPECT_EQ(visible_choosers(), 1);
        // One null, from the cancelled first chooser; the second call is still pending.
        EXPECT_EQ(run(w, "return window.answers;").value, fw::Json::array({nullptr}));

        // Closed by its frame while the chooser is up: the chooser goes with a "cancelled" answer, and so
        // does the window.
        if (!send_window_manager_close(w)) {
            // The second chooser is still open at this point and must be answered before the
            // window is closed, or the skipped test would leave it behind.
            close_leftover_chooser();
            w.close();
            GTEST_SKIP() << "needs an X11 display";
        }
        // The host stops knowing the window once it has closed. The reference w must not be used
        // after that, so the window is looked up by name.
        closed = pump_until([&] { return h.window("main") == nullptr; }, 60s);
        EXPECT_TRUE(closed) << "the window stayed open";
        EXPECT_EQ(find_chooser(), nullptr);
        if (!closed) {
            close_leftover_chooser();
            // Looked up again because the window may have gone while the leftover chooser was
            // being closed.
            if (fw::Window* still = h.window("main")) still->destroy();
        }
    });
    // Also fails when an assertion left the callback early, as the flag is then still false.
    EXPECT_TRUE(closed);
}
