#pragma once

// What start-up hands the framework: the log settings, the setup callback and the panic hook.

#include "versari/fw/handle.h"
#include "versari/fw/panic.h"
#include "versari/fw/plugins/log.h"

namespace versari::host {

// Standard error, then "versari.log" in the app's log folder; level Info; 1,000,000 bytes; 5 rotated files.
fw::log::Config log_setup();

// Writes the start record "Versari {} starting on {}" (target "versari", level Info). Runs once, after the
// window "main" exists.
void on_setup(const fw::HostHandle& handle);

// Logs "panic: {}\n{}" (the panic's description, a backtrace) at Error when logging is on, then runs
// `previous`.
fw::panic::Hook panic_hook(fw::panic::Hook previous);

}  // namespace versari::host
