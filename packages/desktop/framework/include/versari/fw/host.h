#pragma once

// Building and running the host.
//
//   fw::HostBuilder builder;
//   builder.plugin(fw::plugins::log(config))          // plug-ins in order; initialised by build()
//          .manage<TranscriptionState>()              // managed state, one value per type
//          .setup([](const fw::HostHandle& h) { ... })  // once, after the window "main" exists
//          .invoke_handler(invoke_handler);           // the host's own (non-"plugin:") commands
//   auto host = builder.build(std::move(app_config)); // throws fw::Error: no display, a plug-in failed, ...
//   host->run();                                      // GTK loop; the process exits from inside it
//
// build() first prepares the event loop (GTK; fails without a display), then initialises the plug-ins in
// order. When the loop starts the window is created; a failure there panics with "Failed to setup app: {}".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "versari/fw/config.h"
#include "versari/fw/handle.h"
#include "versari/fw/ipc.h"
#include "versari/fw/plugin.h"

namespace versari::fw {

using SetupCallback = std::function<void(const HostHandle&)>;

class Host {
  public:
    explicit Host(std::shared_ptr<detail::HostCore> core);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostHandle handle() const;

    // Runs the loop until the last window closes, then exit()s with the loop's code.
    [[noreturn]] void run();
    // The loop alone; returns its code. `on_ready` runs after setup, with the window open.
    int run_until_closed(std::function<void(const HostHandle&)> on_ready = {});
    // Why the last loop ended: "window closed", "restart" (the process plug-in), "signal SIGTERM" (and the
    // like: SIGINT, SIGHUP end the loop with 128 + the signal's number). Main thread.
    const std::string& exit_reason() const;
    // Ends the loop (any thread).
    void quit(int code = 0);
    // Ends the process: releases the windows and the web context (so the page's storage is written), flushes
    // the log, and leaves tasks and blocking jobs still running to end with the process. Main thread.
    [[noreturn]] void exit(int code);

    // Routes one invocation as if it had come from a page (ipc.h rules). Any thread.
    void dispatch(Invocation invocation);

  private:
    void stop_plugins();
    std::shared_ptr<detail::HostCore> core_;
};

class HostBuilder {
  public:
    HostBuilder();
    ~HostBuilder();
    HostBuilder(HostBuilder&&) noexcept;
    HostBuilder& operator=(HostBuilder&&) noexcept;

    HostBuilder& plugin(std::unique_ptr<Plugin> plugin);
    // Managed state built in place: `manage<TranscriptionState>()`; a second value of a type is dropped.
    template <class T, class... Args>
    HostBuilder& manage(Args&&... args) {
        manage_erased([value = std::make_shared<T>(std::forward<Args>(args)...)](StateStore& store) mutable {
            store.manage<T>(std::move(value));
        });
        return *this;
    }
    HostBuilder& setup(SetupCallback callback);
    HostBuilder& invoke_handler(InvokeHandler handler);

    // Throws fw::Error with the framework's error text.
    std::unique_ptr<Host> build(AppConfig config);
    // Plug-ins and state without GTK or a window: for tests of commands and routing.
    std::unique_ptr<Host> build_headless(AppConfig config);

    struct Parts;

  private:
    void manage_erased(std::function<void(StateStore&)> add);
    std::unique_ptr<Parts> parts_;
};

}  // namespace versari::fw
