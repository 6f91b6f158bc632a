#pragma once

// The GTK side of a Window: a toplevel with one WebKit view, the bridge, the page's event listeners, and the
// pop-up it may have open.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "gobject_ptr.h"
#include "host_core.h"
#include "popup.h"
#include "versari/fw/json.h"
#include "versari/fw/window.h"

namespace versari::fw {

struct Window::Impl {
    detail::HostCore* core = nullptr;
    Window* owner = nullptr;
    std::string label;
    GtkWidget* window = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool closing = false;                 // the page is being unloaded on the way out
    gtk::GPtr<GCancellable> unload_wait;  // the page's unload in flight; cancelled if the window goes first
    guint unload_bound = 0;               // the timer that stops waiting for a page that does not answer
    PopupPolicy popups;                   // where the page may open a pop-up
    std::unique_ptr<gtk::Popup> popup;    // the last one opened (at most one open at a time)

    ~Impl();

    // The page's listeners of `event` get the payload (only while the page is on the app's origin).
    void dispatch_event(std::string_view event, const Json& payload);
    // Unloads the page (its "beforeunload" listeners run to their end, within a bound), then the window goes.
    void begin_close();
    // The page has unloaded, or will not: the window goes.
    void finish_close();
    // The window goes now, without the page's unload.
    void destroy();
};

namespace gtk {

// Creates the window "main" (or another configured window) and starts loading its page. Throws fw::Error.
std::unique_ptr<Window> create_window(detail::HostCore& core, WebKitWebContext* context,
                                      const WindowConfig& config);

// The script that gives the page window.__VERSARI_IPC__.
extern const char* const kBridgeScript;

}  // namespace gtk
}  // namespace versari::fw
