#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "versari/fw/permissions.h"

namespace versari::manifest {

// One way a plug-in command may be called: from a page of the embedded files, in a window whose label matches
// one of the patterns.
struct Grant {
    bool local_only = true;
    std::vector<std::string> window_patterns;
};

// "*" matches any text, every other character itself.
bool wildcard_match(std::string_view pattern, std::string_view text);

// The page's permissions as resolved at build time: which "plugin:<plug-in>|<command>" keys the main window
// may call, and the opener's URL scope. Immutable once built; read from any thread.
class Permissions final : public fw::PermissionCheck {
  public:
    // The table this executable carries; a development build also grants the inspector toggle.
    static Permissions resolved(bool development_build);
    // The table of this build (development builds are CMake's Debug configuration).
    static Permissions for_this_build();

    // Nothing when the call may run; otherwise the rejection text, "Command {} not allowed by ACL" with the
    // key as sent. `from_embedded_page` is true only for the top frame of a page served from the embedded
    // files.
    std::optional<std::string> check(std::string_view key, std::string_view window_label,
                                     bool from_embedded_page) const;

    // Nothing when the URL lies inside the opener's scope, else "URL not allowed by the opener scope: {}".
    std::optional<std::string> check_open_url(std::string_view url) const;

    // The framework's check: the caller's window label, and whether its top-level page is the app's own.
    bool allowed(std::string_view key, const fw::Caller& caller) const override;
    bool in_scope(std::string_view plugin, std::string_view value) const override;

    bool granted(std::string_view key) const { return table_.contains(std::string(key)); }
    std::size_t size() const { return table_.size(); }

  private:
    Permissions() = default;

    std::unordered_map<std::string, std::vector<Grant>> table_;
    std::vector<std::string> opener_scope_;
};

}  // namespace versari::manifest
