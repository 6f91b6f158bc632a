#pragma once

// Who may call which plug-in command. The framework asks this for every invocation whose name begins with
// "plugin:"; the compiled-in page permissions implement it.

#include <string>
#include <string_view>

namespace versari::fw {

// The page that sent an invocation.
struct Caller {
    std::string window_label;   // "main" for the main window
    std::string webview_label;  // the web view's label (same as the window's here)
    std::string page_url;       // the address of the frame that sent the call
    bool local = false;         // sent by the top frame of a page on versari://localhost
};

class PermissionCheck {
  public:
    virtual ~PermissionCheck() = default;

    // key: "plugin:<plug-in>|<command>", e.g. "plugin:opener|open_url". false -> "Command {} not allowed by
    // ACL".
    virtual bool allowed(std::string_view key, const Caller& caller) const = 0;

    // Whether a plug-in's scoped value (the opener: the URL to open) lies in the granted scope.
    virtual bool in_scope(std::string_view plugin, std::string_view value) const = 0;
};

// Grants nothing: the safe stand-in until real permission data is supplied.
class DenyAll final : public PermissionCheck {
  public:
    bool allowed(std::string_view, const Caller&) const override { return false; }
    bool in_scope(std::string_view, std::string_view) const override { return false; }
};

}  // namespace versari::fw
