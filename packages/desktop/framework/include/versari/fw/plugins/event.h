#pragma once

// The event plug-in: the page says which host events it listens for, so that the host can act on it (a close
// is held while the page listens for "close-requested").
// Commands: "plugin:event|listen" {event}, "plugin:event|unlisten" {event} (counted per window),
// "plugin:event|emit" {event, payload} (to every page's listeners).

#include <memory>
#include <string_view>

#include "versari/fw/handle.h"
#include "versari/fw/plugin.h"

namespace versari::fw::event {

// Whether the page in window `label` has at least one listener of `event`. Any thread.
bool listening(const HostHandle& handle, std::string_view label, std::string_view event);

// Forgets the listeners of window `label`: its page was replaced (a reload or navigation).
void forget_window(const HostHandle& handle, std::string_view label);

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::event
