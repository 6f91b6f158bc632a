#pragma once

// A plug-in: initialised when the host is built (in registration order), may add scripts to every page, and
// answers its own "plugin:<name>|<command>" invocations once the permission check has let them through.
//
//   class Opener final : public fw::Plugin {
//       std::string_view name() const override { return "opener"; }
//       void initialize(const fw::HostHandle& host) override { ... }          // throw fw::Error to stop
//       start-up std::vector<fw::UserScript> page_scripts() const override { return {{kLinkScript}}; } bool
//       invoke(std::string_view command, fw::Invocation& inv) override {
//           if (command != "open_url") return false;                        // -> "Command {} not found"
//           fw::run_sync(std::move(inv), [&](const fw::Invocation& i) { ...; return fw::Json(); });
//           return true;
//       }
//   };

#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/handle.h"
#include "versari/fw/ipc.h"

namespace versari::fw {

struct UserScript {
    std::string source;
    bool top_frame_only = true;     // false: also every sub-frame
    bool at_document_start = true;  // false: at document end
};

class Window;

class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual void initialize(const HostHandle& host) { (void)host; }
    // Added to every page of each window the host creates.
    virtual std::vector<UserScript> page_scripts() const { return {}; }
    // Main thread, after the window is created and before its page loads.
    virtual void window_created(Window& window) { (void)window; }
    // The host ends (its exit, or its destructor in tests): long work stops and may take a few seconds to
    // clean up. Main thread, before the windows go.
    virtual void stop() {}
    virtual bool invoke(std::string_view command, Invocation& invocation) {
        (void)command;
        (void)invocation;
        return false;
    }
};

}  // namespace versari::fw
