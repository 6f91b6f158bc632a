#include "versari/fw/plugins/event.h"

#include <map>
#include <mutex>
#include <string>

#include "versari/fw/args.h"

namespace versari::fw::event {
namespace {

// Listener counts per window label and event name.
struct Listeners {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> counts;
};

class EventPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "event"; }

    void initialize(const HostHandle& host) override { host.states().manage(std::make_shared<Listeners>()); }

    bool invoke(std::string_view command, Invocation& invocation) override {
        if (command == "listen" || command == "unlisten") {
            const int delta = command == "listen" ? 1 : -1;
            run_sync(std::move(invocation), [delta](const Invocation& inv) {
                const std::string event = args::read_string(inv, "event");
                auto& listeners = inv.handle.state<Listeners>();
                std::lock_guard lock(listeners.mutex);
                int& count = listeners.counts[inv.caller.window_label][event];
                count = std::max(0, count + delta);
                return Json();
            });
            return true;
        }
        if (command == "emit") {
            run_sync(std::move(invocation), [](const Invocation& inv) {
                const std::string event = args::read_string(inv, "event");
                const Json& payload = std::get<Json>(inv.payload);
                inv.handle.emit(event, payload.contains("payload") ? payload["payload"] : Json());
                return Json();
            });
            return true;
        }
        return false;
    }
};

}  // namespace

bool listening(const HostHandle& handle, std::string_view label, std::string_view event) {
    auto* listeners = handle.states().try_get<Listeners>();
    if (listeners == nullptr) return false;
    std::lock_guard lock(listeners->mutex);
    const auto window = listeners->counts.find(label);
    if (window == listeners->counts.end()) return false;
    const auto found = window->second.find(event);
    return found != window->second.end() && found->second > 0;
}

void forget_window(const HostHandle& handle, std::string_view label) {
    auto* listeners = handle.states().try_get<Listeners>();
    if (listeners == nullptr) return;
    std::lock_guard lock(listeners->mutex);
    if (const auto window = listeners->counts.find(label); window != listeners->counts.end()) {
        listeners->counts.erase(window);
    }
}

std::unique_ptr<Plugin> plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace versari::fw::event
