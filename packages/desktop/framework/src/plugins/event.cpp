/*
 * Counts, per window label and event name, how many listeners the pages have asked for, and passes
 * on the events that a page emits. The listen and unlisten commands move a count up or down, and
 * host code then asks listening() whether a window wants an event and calls forget_window() to
 * drop a window's counts. The counts live in the host's state store, where initialize() puts them,
 * and one mutex guards every access.
 */
#include "versari/fw/plugins/event.h"

#include <map>
#include <mutex>
#include <string>

#include "versari/fw/args.h"
#include "versari/fw/error.h"

namespace versari::fw::event {
namespace {

// Listener counts per window label and event name.
struct Listeners {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> counts;
};

// Names as the framework's own events have them; each is kept while it is listened to.
constexpr std::size_t kMaxEventNameBytes = 256;

// The name becomes a map key, so its length and characters are checked before it is counted or
// emitted. "sync-done" passes; an empty name, "Sync" or "sync_done" is a CommandError.
std::string read_event_name(const Invocation& inv) {
    std::string name = args::read_string(inv, "event");
    const bool fits = !name.empty() && name.size() <= kMaxEventNameBytes &&
                      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    if (!fits) {
        throw CommandError("invalid args `event` for command `" + inv.command +
                           "`: expected an event name of at most 256 lower-case letters, digits and dashes");
    }
    return name;
}

class EventPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "event"; }

    void initialize(const HostHandle& host) override { host.states().manage(std::make_shared<Listeners>()); }

    bool invoke(std::string_view command, Invocation& invocation) override {
        if (command == "listen" || command == "unlisten") {
            const int delta = command == "listen" ? 1 : -1;
            run_sync(std::move(invocation), [delta](const Invocation& inv) {
                const std::string event = read_event_name(inv);
                auto& listeners = inv.handle.state<Listeners>();
                std::lock_guard lock(listeners.mutex);
                // operator[] makes a missing window or event entry with count 0, so the first
                // listen needs no case of its own.
                auto& window = listeners.counts[inv.caller.window_label];
                int& count = window[event];
                // An unlisten without a listen stays at 0: max(0, 0 - 1) is 0, and the entry just
                // made is erased below.
                count = std::max(0, count + delta);
                // A name nobody listens to any more is forgotten.
                if (count == 0) window.erase(event);
                // This ends the life of the map behind `window`, so it must stay the last use of
                // that reference.
                if (window.empty()) listeners.counts.erase(inv.caller.window_label);
                return Json();
            });
            return true;
        }
        if (command == "emit") {
            run_sync(std::move(invocation), [](const Invocation& inv) {
                const std::string event = read_event_name(inv);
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
    // Before initialize() has run there is no Listeners state, which counts as nobody listening.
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
