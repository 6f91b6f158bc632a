#pragma once

// Running scripts in a real web view from a test: the GTK loop is pumped on the test's own thread.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "versari/fw/config.h"
#include "versari/fw/json.h"
#include "versari/fw/window.h"

namespace versari::testing {

// Runs a GTK loop iteration at a time until `done` or the limit.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct ScriptResult {
    bool ok = false;
    fw::Json value;
};

// The script's answer as JSON, or its error text; "<script timed out>" when no answer came. An answer that
// comes after that has a place of its own to go to.
inline ScriptResult run(fw::Window& window, const std::string& body) {
    auto result = std::make_shared<std::optional<ScriptResult>>();
    window.run_script(body, [result](bool ok, std::string text) {
        *result = ScriptResult{ok, ok ? fw::Json::parse(text, nullptr, false) : fw::Json(text)};
    });
    if (!pump_until([&] { return result->has_value(); })) return {false, "<script timed out>"};
    return **result;
}

// True once the test page has said it is ready and the page bridge is in place.
inline bool page_bridge_ready(fw::Window& window) {
    return pump_until([&] {
        auto r = run(window, "return window.ready === true && !!window.__VERSARI_IPC__;");
        return r.ok && r.value == true;
    });
}

// A script body that sends `text_js` (a JS expression giving the message text) to the host as the page bridge
// would, but without its JSON writer, through this frame's relay; returns {reply} or {error} (texts).
inline std::string raw_message_script(const std::string& text_js) {
    return "const text = " + text_js + R"JS(;
const id = `raw-${Math.random()}`;
return await new Promise((resolve) => {
  const take = (event) => {
    if (typeof event.detail !== 'string' || !event.detail.startsWith(`${id}\n`)) return;
    window.removeEventListener('versari:answer', take, true);
    const [, kind, ...body] = event.detail.split('\n');
    resolve({ [kind]: body.join('\n') });
  };
  window.addEventListener('versari:answer', take, true);
  const call = new CustomEvent('versari:call', { detail: `${id}\n${text}`, cancelable: true });
  if (window.dispatchEvent(call)) resolve({ error: 'no relay in this frame' });
});)JS";
}

// The application's main window as the suites open it: undecorated, resizable, no file drops.
inline fw::WindowConfig app_window_config(double width = 1280, double height = 800) {
    return {.label = "main",
            .url = "index.html",
            .title = "Versari",
            .width = width,
            .height = height,
            .min_width = 800,
            .min_height = 600,
            .decorations = false,
            .resizable = true,
            .drag_drop_enabled = false,
            .popups = {}};
}

}  // namespace versari::testing
