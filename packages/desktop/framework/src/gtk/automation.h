#pragma once

// Test builds only (VERSARI_AUTOMATION): WebDriver sessions of WebKitWebDriver drive the window "main".
// Release builds compile neither this nor the host's switch that turns it on.

#include <webkit2/webkit2.h>

#include <functional>

#include "versari/fw/config.h"

namespace versari::fw::gtk {

// Allows automation on `context` (the one holding the app's scheme). A session that starts names the
// application after `config` and gets `main_view()` (null once the window is gone) as its browsing context.
void allow_automation(WebKitWebContext* context, const AppConfig& config,
                      std::function<WebKitWebView*()> main_view);

}  // namespace versari::fw::gtk
