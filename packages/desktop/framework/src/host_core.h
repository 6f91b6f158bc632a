#pragma once

// Inside the host: what a HostHandle points to. Not part of the public headers.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/config.h"
#include "versari/fw/host.h"
#include "versari/fw/ipc.h"
#include "versari/fw/plugin.h"
#include "versari/fw/runtime.h"
#include "versari/fw/state.h"

namespace versari::fw::detail {

// Hands jobs to the main loop from any thread. Made with the host and kept as long as the core, so a worker
// may post while the GTK side is being torn down; a job that needs it looks for it when it runs.
class MainLoop {
  public:
    virtual ~MainLoop() = default;
    virtual void post(std::function<void()> job) = 0;
};

std::shared_ptr<MainLoop> create_main_loop();

// The GTK side: event loop, windows, scheme, bridge. Absent in headless hosts. Main thread only: other
// threads reach it through `HostCore::main_loop`.
class Gui {
  public:
    virtual ~Gui() = default;
    virtual int run(std::function<void(const HostHandle&)> on_ready) = 0;
    virtual void quit(int code) = 0;
    virtual void emit(std::string_view event, const Json& payload) = 0;
    virtual Window* window(std::string_view label) = 0;
    // A window's GTK side is gone; the last one ends the loop.
    virtual void window_destroyed(Window* window) = 0;
};

// Prepares GTK (throws fw::Error without a display); the window is created when the loop runs.
std::unique_ptr<Gui> create_gui(HostCore& core);

class HostCore : public std::enable_shared_from_this<HostCore> {
  public:
    AppConfig config;
    StateStore states;
    Runtime runtime;
    std::vector<std::unique_ptr<Plugin>> plugins;
    InvokeHandler invoke_handler;
    SetupCallback setup;
    // Set when the host is built, before any other thread runs; null in headless hosts.
    std::shared_ptr<MainLoop> main_loop;
    // Main thread only; reset at exit while workers may still post.
    std::unique_ptr<Gui> gui;
    // Why the loop ended, for the exit record. Main thread only.
    std::string exit_reason = "window closed";

    HostHandle handle() { return HostHandle(shared_from_this()); }
    Plugin* find_plugin(std::string_view name) const;
    void dispatch(Invocation invocation);
};

}  // namespace versari::fw::detail
