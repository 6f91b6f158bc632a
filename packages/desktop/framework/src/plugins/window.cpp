#include "versari/fw/plugins/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "versari/fw/error.h"
#include "versari/fw/plugins/event.h"
#include "versari/fw/window.h"

namespace versari::fw::window {
namespace {

// What the signal handlers of one window need; owned by the plug-in, which lives as long as the host.
struct Watch {
    HostHandle host;
    std::string label;
    int width = 0;
    int height = 0;
};

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // Not held: the window's own handler unloads the page and closes.
    if (!event::listening(watch->host, watch->label, kCloseRequested)) return FALSE;
    // Held: the page decides, and calls destroy when the window may go.
    watch->host.emit(kCloseRequested, Json());
    return TRUE;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width != watch->width || height != watch->height) {
        watch->width = width;
        watch->height = height;
        watch->host.emit(kResized, Json{{"width", width}, {"height", height}});
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // A new page has registered no listeners yet.
    if (load_event == WEBKIT_LOAD_STARTED) event::forget_window(watch->host, watch->label);
}

GtkWindow* gtk_of(const HostHandle& host, const std::string& label) {
    Window* window = host.window(label);
    if (window == nullptr) throw CommandError("window not found");
    return GTK_WINDOW(window->gtk_window());
}

void begin_drag(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) throw CommandError("no pointer to drag the window with");
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
}

class WindowPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "window"; }

    void initialize(const HostHandle& host) override { host_ = host; }

    void window_created(Window& window) override {
        auto watch = std::make_unique<Watch>(Watch{host_, window.label()});
        auto* widget = GTK_WIDGET(window.gtk_window());
        g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), watch.get());
        g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), watch.get());
        if (window.web_view() != nullptr) {
            g_signal_connect(window.web_view(), "load-changed", G_CALLBACK(on_load_changed), watch.get());
        }
        watches_.push_back(std::move(watch));
    }

    bool invoke(std::string_view command, Invocation& invocation) override {
        using Action = std::function<Json(GtkWindow*)>;
        const auto act = [&](Action action) {
            run_sync(std::move(invocation), [action = std::move(action)](const Invocation& inv) {
                return action(gtk_of(inv.handle, inv.caller.window_label));
            });
        };
        const auto toggle = [](GtkWindow* w) {
            if (gtk_window_is_maximized(w)) {
                gtk_window_unmaximize(w);
            } else {
                gtk_window_maximize(w);
            }
            return Json();
        };
        if (command == "minimize") {
            act([](GtkWindow* w) { return gtk_window_iconify(w), Json(); });
        } else if (command == "maximize") {
            act([](GtkWindow* w) { return gtk_window_maximize(w), Json(); });
        } else if (command == "unmaximize") {
            act([](GtkWindow* w) { return gtk_window_unmaximize(w), Json(); });
        } else if (command == "toggle_maximize") {
            act(toggle);
        } else if (command == "internal_toggle_maximize") {
            // The drag region's double click: only a window that may change its size.
            act([toggle](GtkWindow* w) { return gtk_window_get_resizable(w) ? toggle(w) : Json(); });
        } else if (command == "is_maximized") {
            act([](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_maximized(w))); });
        } else if (command == "is_minimized") {
            act([](GtkWindow* w) {
                GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
                return Json(gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0);
            });
        } else if (command == "is_visible") {
            act([](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))); });
        } else if (command == "close") {
            // The window manager's way, so that a chooser in front is answered first and a listening page
            // gets its close request: GTK drops a close of a window whose modal dialog holds the grab.
            run_sync(std::move(invocation), [](const Invocation& inv) {
                Window* window = inv.handle.window(inv.caller.window_label);
                if (window == nullptr) throw CommandError("window not found");
                window->close();
                return Json();
            });
        } else if (command == "destroy") {
            // Answered first: the page that asked goes with the window, after its unload listeners ran.
            run_sync(std::move(invocation), [](const Invocation& inv) {
                gtk_of(inv.handle, inv.caller.window_label);
                inv.handle.run_on_main([host = inv.handle, label = inv.caller.window_label] {
                    if (Window* w = host.window(label)) w->destroy();
                });
                return Json();
            });
        } else if (command == "start_dragging") {
            act([](GtkWindow* w) { return begin_drag(w), Json(); });
        } else {
            return false;
        }
        return true;
    }

  private:
    HostHandle host_;
    std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace

std::unique_ptr<Plugin> plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace versari::fw::window
