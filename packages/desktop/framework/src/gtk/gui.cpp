// The GTK event loop, the web context with the app's scheme, and the windows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "gtk/network_process.h"
#ifdef VERSARI_AUTOMATION
#include "gtk/automation.h"
#endif
#include "gtk/window_impl.h"
#include "host_core.h"
#include "versari/fw/error.h"
#include "versari/fw/panic.h"
#include "versari/fw/paths.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/scheme.h"

namespace versari::fw::gtk {
namespace {

// Jobs wait in a queue of our own under a std::mutex, which also orders them for the race detector (GLib's
// own locking is invisible to it); one idle source per batch wakes the loop.
class MainQueue final : public detail::MainLoop, public std::enable_shared_from_this<MainQueue> {
  public:
    void post(std::function<void()> job) override {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = jobs_.empty();
            jobs_.push_back(std::move(job));
            // The queue lives until its source has run; nothing but the queue's address goes through GLib.
            if (wake) pending_ = shared_from_this();
        }
        if (wake) g_idle_add_full(G_PRIORITY_DEFAULT, run_batch, this, nullptr);
    }

  private:
    static gboolean run_batch(gpointer data) {
        auto* queue = static_cast<MainQueue*>(data);
        std::shared_ptr<MainQueue> keep;
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(queue->mutex_);
            jobs.swap(queue->jobs_);
            keep = std::move(queue->pending_);
        }
        for (auto& job : jobs) {
            try {
                job();
            } catch (...) {
                panic::report_exception(std::current_exception());
            }
            job = nullptr;
        }
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::shared_ptr<MainQueue> pending_;
};

constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Writing the website data out takes milliseconds; this bounds only a network process that does not end.
constexpr std::chrono::milliseconds kWebsiteDataBound{2000};

// GTK drops a close request for a window while a modal dialog in front of it holds the grab: the window
// stayed open behind a file chooser, also after the chooser had been cancelled. The dialog is answered as
// if closed by its own close button first; then the window's close goes on as usual.
void answer_modal_dialog_in_front(GdkEvent* event) {
    GtkWidget* target = gtk_get_event_widget(event);
    GtkWidget* grab = gtk_grab_get_current();
    if (target == nullptr || !GTK_IS_WINDOW(target) || grab == nullptr) return;
    GtkWidget* holder = gtk_widget_get_toplevel(grab);
    if (holder == target || !GTK_IS_DIALOG(holder) ||
        gtk_window_get_transient_for(GTK_WINDOW(holder)) != GTK_WINDOW(target)) {
        return;
    }
    gtk_dialog_response(GTK_DIALOG(holder), GTK_RESPONSE_DELETE_EVENT);
}

void pass_to_gtk(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

void on_gdk_event(GdkEvent* event, gpointer) {
    if (event->type == GDK_DELETE) answer_modal_dialog_in_front(event);
    gtk_main_do_event(event);
}

// "versari://localhost/a/b?x#y" -> "/a/b"; nullopt for another host.
std::optional<std::string> app_path(std::string_view uri) {
    if (!is_app_url(uri)) return std::nullopt;
    std::string_view rest = uri.substr(kAppOrigin.size());
    auto end = rest.find_first_of("?#");
    std::string path(rest.substr(0, end));
    return path.empty() ? "/" : path;
}

void respond(WebKitURISchemeRequest* request, int status, const char* reason, const Asset* asset) {
    GBytes* bytes = asset ? g_bytes_new(asset->bytes.data(), asset->bytes.size()) : g_bytes_new(nullptr, 0);
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    gsize size = g_bytes_get_size(bytes);
    g_bytes_unref(bytes);
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset) {
        std::string type = asset->mime_type.empty() ? guess_mime_type(asset->path) : asset->mime_type;
        webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
        soup_message_headers_replace(headers, "Content-Type", type.c_str());
        for (const auto& [name, value] : asset->headers) {
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
    } else {
        webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* core = static_cast<detail::HostCore*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto path = uri ? app_path(uri) : std::nullopt;
    std::optional<Asset> asset;
    try {
        if (path && core->config.assets) asset = core->config.assets->resolve(*path);
    } catch (const std::exception& e) {
        log::get("versari")->error("Serving {} failed: {}", page_value(uri ? uri : ""), e.what());
        respond(request, 500, "Internal Server Error", nullptr);
        return;
    }
    if (!asset) {
        respond(request, 404, "Not Found", nullptr);
        return;
    }
    if (asset->path.empty()) asset->path = *path;
    respond(request, 200, "OK", &*asset);
}

class GtkGui final : public detail::Gui {
  public:
    explicit GtkGui(detail::HostCore& core) : core_(core) {
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = std::getenv("DISPLAY");
            throw Error(std::string("cannot open display: ") +
                        (display && *display ? display : "(DISPLAY is unset)"));
        }
        gdk_event_handler_set(on_gdk_event, nullptr, nullptr);
    }

    ~GtkGui() override {
        windows_.clear();
        // Let GTK finish the destruction it queued.
        drain();
        // The last reference to the context ends its website data session: the network process writes the
        // page's local storage out and then ends. Until it has, the data is not on disk; a next start that
        // reads it first finds the old values, so the exit waits for that end (a hang only up to a bound).
        std::vector<UniqueFd> writers = context_ ? network_processes() : std::vector<UniqueFd>{};
        context_.reset();
        drain();
        if (!wait_for_end(writers, kWebsiteDataBound)) {
            log::get("versari")->warn("The web view's network process did not end within {} ms of the window",
                                      kWebsiteDataBound.count());
        }
        gdk_event_handler_set(pass_to_gtk, nullptr, nullptr);
    }

    int run(std::function<void(const HostHandle&)> on_ready) override {
        on_ready_ = std::move(on_ready);
        exit_code_ = 0;
        post([this] { loop_ready(); });
        // A signal to end ends the loop as a closed window does, so the exit runs its course and says why.
        std::vector<std::unique_ptr<SignalWatch>> watches;
        for (int signal : kExitSignals) {
            watches.push_back(std::make_unique<SignalWatch>(SignalWatch{this, signal, 0}));
            watches.back()->source = g_unix_signal_add(signal, on_exit_signal, watches.back().get());
        }
        gtk_main();
        for (const auto& watch : watches) g_source_remove(watch->source);
        return exit_code_;
    }

    void quit(int code) override {
        exit_code_ = code;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    void emit(std::string_view event, const Json& payload) override {
        for (auto& window : windows_) window->impl().dispatch_event(event, payload);
    }

    Window* window(std::string_view label) override {
        for (auto& window : windows_) {
            if (window->label() == label) return window.get();
        }
        return nullptr;
    }

    void window_destroyed(Window* gone) override {
        // The Window object goes after the signal handler has returned.
        post([this, gone] {
            std::erase_if(windows_, [&](const std::unique_ptr<Window>& w) { return w.get() == gone; });
            if (windows_.empty() && gtk_main_level() > 0) gtk_main_quit();
        });
    }

  private:
    // Always through the loop, never inline: a caller on the main thread may hold state the job touches. A
    // job left when this side is gone is dropped.
    void post(std::function<void()> job) {
        core_.main_loop->post([weak = core_.weak_from_this(), self = this, job = std::move(job)] {
            if (auto core = weak.lock(); core && core->gui.get() == self) job();
        });
    }

    struct SignalWatch {
        GtkGui* gui;
        int signal;
        guint source;
    };

    static gboolean on_exit_signal(gpointer data) {
        const auto* watch = static_cast<SignalWatch*>(data);
        const char* name = sigabbrev_np(watch->signal);
        watch->gui->core_.exit_reason = std::string("signal SIG") + (name != nullptr ? name : "?");
        watch->gui->quit(128 + watch->signal);
        return G_SOURCE_CONTINUE;
    }

    static void drain() {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }

    void loop_ready() {
        try {
            ensure_context();
            windows_.push_back(create_window(core_, context_.get(), core_.config.window));
            gdk_display_flush(gdk_display_get_default());
            if (core_.setup) core_.setup(core_.handle());
        } catch (const std::exception& e) {
            panic::abort_with(std::make_exception_ptr(panic::Panic(
                std::string("Failed to setup app: ") + e.what(), std::source_location::current())));
        }
        if (on_ready_) on_ready_(core_.handle());
    }

    void ensure_context() {
        if (context_) return;
        // The page's website data holds its session token: a private folder.
        std::filesystem::path data = paths::app_data_dir(core_.config.identifier);
        paths::create_private_dir(data);
        std::filesystem::path web = data / "webview";
        paths::create_private_dir(web);
        paths::create_private_dir(web / "cache");
        auto manager = adopt(webkit_website_data_manager_new(
            "base-data-directory", web.c_str(), "base-cache-directory", (web / "cache").c_str(), nullptr));
        context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        std::string scheme(kAppScheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request, &core_,
                                               nullptr);
#ifdef VERSARI_AUTOMATION
        if (core_.config.automation) {
            allow_automation(context_.get(), core_.config, [this]() -> WebKitWebView* {
                Window* main = window(core_.config.window.label);
                return main != nullptr ? WEBKIT_WEB_VIEW(main->web_view()) : nullptr;
            });
        }
#endif
    }

    detail::HostCore& core_;
    GPtr<WebKitWebContext> context_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::function<void(const HostHandle&)> on_ready_;
    int exit_code_ = 0;
};

}  // namespace
}  // namespace versari::fw::gtk

namespace versari::fw::detail {
std::shared_ptr<MainLoop> create_main_loop() { return std::make_shared<gtk::MainQueue>(); }
std::unique_ptr<Gui> create_gui(HostCore& core) { return std::make_unique<gtk::GtkGui>(core); }
}  // namespace versari::fw::detail
