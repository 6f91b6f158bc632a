#pragma once

// The order of start-up, with the two steps tests replace: starting the context thread and building the
// context.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "versari/fw/config.h"
#include "versari/fw/host.h"

namespace versari::host {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct Startup {
    // Runs `body` on a thread named `name` with `stack` bytes of stack and joins it; false when the body
    // ended by a panic; throws fw::Error when the thread cannot be started.
    std::function<bool(const std::string& name, std::size_t stack, const std::function<void()>& body)> spawn;
    std::function<fw::AppConfig()> build_context;
#ifdef VERSARI_AUTOMATION
    // Test builds: started with --automation, the window is handed to WebDriver sessions.
    bool automation = false;
#endif
};

#ifdef VERSARI_AUTOMATION
// True when the arguments hold the test switch "--automation"; other arguments are ignored, as in release
// builds.
bool automation_requested(int argc, const char* const* argv);
#endif

// The real thread and the real context.
Startup default_startup();

// Never returns: the process exits from inside the event loop, or with code 101 on any start-up failure.
[[noreturn]] void run_main(const Startup& startup);

// How long the exit waits for live loops to stop, all together: the whole exit stays within two seconds.
inline constexpr std::chrono::milliseconds kLoopStopBound{1500};

// The exit once the loop has ended with `code`: live transcription stopped and its state released, the exit
// record written and the run marker removed, then the windows, the web context and the process go.
[[noreturn]] void leave(fw::Host& host, int code);

}  // namespace versari::host
