#pragma once

// The window plug-in: the page's window controls, acting on the window that called.
// Commands ("plugin:window|<name>"): minimize, maximize, unmaximize, toggle_maximize,
// internal_toggle_maximize, is_maximized, is_minimized, is_visible, close, destroy, start_dragging. Events to
// the page: "window-resized" {width, height} when the size changes, and "close-requested" when a close is
// asked for while the page listens for it (event plug-in); the window then stays until the page calls
// destroy. Without a listener a close destroys the window at once.

#include <memory>

#include "versari/fw/plugin.h"

namespace versari::fw::window {

inline constexpr const char* kCloseRequested = "close-requested";
inline constexpr const char* kResized = "window-resized";

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::window
