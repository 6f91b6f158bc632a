#pragma once

// What start-up hands the framework: the log settings, the setup callback and the panic hook.

#include <string_view>

#include "versari/fw/handle.h"
#include "versari/fw/panic.h"
#include "versari/fw/plugins/log.h"

namespace versari::host {

// Standard error, then "versari.log" in the app's log folder; level Info; 1,000,000 bytes; 5 rotated files.
fw::log::Config log_setup();

// Writes the start record "Versari {} starting on {}" (target "versari", level Info), then, when the
// previous run did not reach its clean exit, "The previous run did not end cleanly." at Warn. Runs once,
// after the window "main" exists.
void on_setup(const fw::HostHandle& handle);

// The exit record "Versari exiting with code {} ({})": the code and why the loop ended (Info, "versari").
void log_exit(int code, std::string_view reason);

// Logs "panic: {}\n{}" (the panic's description, a backtrace) at Error when logging is on, then runs
// `previous`.
fw::panic::Hook panic_hook(fw::panic::Hook previous);

}  // namespace versari::host
