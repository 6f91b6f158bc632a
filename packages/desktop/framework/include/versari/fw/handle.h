#pragma once

// A cheap, copyable handle to the running host, usable from any thread: managed state, the runtime, events,
// the configuration, the app's folders, and work posted to the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "versari/fw/config.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"
#include "versari/fw/state.h"

namespace versari::fw {

namespace detail {
class HostCore;
}
class Window;
class WeakHostHandle;

class HostHandle {
  public:
    HostHandle() = default;
    explicit HostHandle(std::shared_ptr<detail::HostCore> core) : core_(std::move(core)) {}

    const AppConfig& config() const;
    StateStore& states() const;
    template <class T>
    T& state() const {
        return states().get<T>();
    }
    Runtime& runtime() const;

    // Sends `payload` to the listeners of `event` in every window's page. Any thread; marshalled to the main
    // thread. Dropped when no window is open.
    void emit(std::string_view event, Json payload) const;

    // Runs `job` on the main thread (the GTK loop). Any thread. Without a loop (headless tests) it runs at
    // once.
    void run_on_main(std::function<void()> job) const;

    // The window with this label, or null. Main thread only.
    Window* window(std::string_view label) const;

    std::filesystem::path app_data_dir() const;  // throws fw::Error("unknown path")
    std::filesystem::path app_log_dir() const;

    // Says why the loop is about to end ("restart"); the host logs it at exit. Main thread.
    void set_exit_reason(std::string reason) const;

    // A handle that does not keep the host alive.
    WeakHostHandle weak() const;

    explicit operator bool() const { return core_ != nullptr; }

  private:
    std::shared_ptr<detail::HostCore> core_;
};

// For what the host itself owns (managed state, its sessions and their events): a strong handle there would
// keep the host, and so itself, alive for ever.
class WeakHostHandle {
  public:
    WeakHostHandle() = default;
    // An empty handle once the host is gone.
    HostHandle lock() const { return HostHandle(core_.lock()); }

  private:
    friend class HostHandle;
    explicit WeakHostHandle(std::weak_ptr<detail::HostCore> core) : core_(std::move(core)) {}
    std::weak_ptr<detail::HostCore> core_;
};

}  // namespace versari::fw
