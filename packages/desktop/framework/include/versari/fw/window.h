#pragma once

// A GTK window whose whole content is a WebKit view. Created by the host from the configuration; the page's
// website data (IndexedDB, local storage) lives in <data folder>/webview, created with mode 0700.
// Every member is main-thread only.

#include <functional>
#include <memory>
#include <string>

#include "versari/fw/plugin.h"

namespace versari::fw {

class Window {
  public:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const;

    // Added to every page loaded from now on (a reload applies it to the current one).
    void add_user_script(const UserScript& script);

    // Runs `body` as the body of an async function in the page's top frame and hands back the awaited result
    // as JSON text (ok) or the exception's message (not ok).
    using ScriptDone = std::function<void(bool ok, std::string result)>;
    void run_script(const std::string& body, ScriptDone done);

    // The top-level page's address.
    std::string url() const;
    void load(const std::string& url);

    // Asks to close: a page listening for close requests may hold it; otherwise as destroy().
    void close();
    // Closes without a close request. The page unloads first (its "beforeunload" listeners run, a leave
    // prompt is answered "leave"; WebKit does not wait for a page that hangs), then the window goes.
    void destroy();
    void minimize();
    void toggle_maximize();
    bool is_maximized() const;

    // The GtkWindow* and WebKitWebView* behind this window, for platform code.
    void* gtk_window() const;
    void* web_view() const;

    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace versari::fw
