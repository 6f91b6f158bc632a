/*
 * Decides which commands a page may call and which addresses it may have opened. resolved expands
 * the fixed lists into a table keyed by command, each entry holding grants that name windows and
 * whether the page must be embedded. check looks a command up there and check_open_url tests an
 * address against the opener's patterns; both return nothing when allowed and the refusal text
 * otherwise. allowed and in_scope turn those answers into the framework's yes or no. Whatever is
 * not listed is refused.
 */
#include "manifest/permissions.h"

#include <array>
#include <initializer_list>

#include "versari/fw/scheme.h"

namespace versari::manifest {
namespace {

// An initializer_list does not own its elements, so this type suits a static table, whose arrays
// live as long as the program.
struct PluginCommands {
    std::string_view plugin;
    std::initializer_list<std::string_view> commands;
};

// The main window's capability, resolved: the core's default sets, the window actions, the opener's and the
// updater's default sets and the process restart; and the spell-checking languages of the editor, which
// WebKitGTK takes from its web context only. Deliberately absent: image|from_path (it would let the page
// read any file of the user), every dialog, log, store and file-system command, process|exit, and window
// creation.
const std::array<PluginCommands, 12> kGranted{{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "set_spell_checking_languages"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "destroy",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unmaximize"}},
}};

// Only the inspector of a development build; a shipped page cannot open developer tools.
constexpr std::string_view kDevelopmentOnly = "plugin:webview|internal_toggle_devtools";

constexpr std::array<std::string_view, 4> kOpenerScope{"mailto:*", "tel:*", "http://*", "https://*"};

// The form the table is keyed by, for example "plugin:event|listen"; check must be asked with
// exactly this spelling.
std::string key_of(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

std::string not_allowed(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace

// Only "*" is special and stands for any run of characters, even none; the whole text must match.
// With "a*bc" and "abbc", the star first takes nothing, "b" matches, then "c" fails against the
// second "b". The star is widened by one character, and "bc" matches the rest.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy match with backtracking to the last star: linear in practice, never recursive.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a "*" in the pattern stays a wildcard even
        // where the text also has a "*".
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Widens the last star by one character and retries the pattern after it. Earlier
            // stars need no retry, since the last one can absorb whatever they would.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars may match nothing, so "mailto:*" accepts "mailto:"; any other leftover means
    // the text ended too soon.
    return p == pattern.size();
}

Permissions Permissions::resolved(bool development_build) {
    Permissions permissions;
    // Shared by every command below: the window must be labelled "main" and must be showing the
    // embedded page.
    const Grant main_window{true, {"main"}};
    for (const auto& group : kGranted) {
        for (const auto command : group.commands)
            permissions.table_[key_of(group.plugin, command)] = {main_window};
    }
    // Added to the table only in this case, so in other builds the command is refused like any
    // unknown one.
    if (development_build) permissions.table_[std::string(kDevelopmentOnly)] = {main_window};
    permissions.opener_scope_.assign(kOpenerScope.begin(), kOpenerScope.end());
    return permissions;
}

Permissions Permissions::for_this_build() { return resolved(VERSARI_DEVELOPMENT_BUILD != 0); }

// One fitting grant is enough. An unknown command, a wrong window and a page from elsewhere all
// give the same text, so the caller cannot tell them apart.
std::optional<std::string> Permissions::check(std::string_view key, std::string_view window_label,
                                              bool from_embedded_page) const {
    const auto found = table_.find(std::string(key));
    if (found == table_.end()) return not_allowed(key);
    for (const Grant& grant : found->second) {
        if (grant.local_only && !from_embedded_page) continue;
        for (const auto& pattern : grant.window_patterns) {
            if (wildcard_match(pattern, window_label)) return std::nullopt;
        }
    }
    return not_allowed(key);
}

std::optional<std::string> Permissions::check_open_url(std::string_view url) const {
    for (const auto& pattern : opener_scope_) {
        if (wildcard_match(pattern, url)) return std::nullopt;
    }
    return "URL not allowed by the opener scope: " + std::string(url);
}

// Both conditions on the caller must hold, its local flag and a page address of the app, before it
// counts as the embedded page.
bool Permissions::allowed(std::string_view key, const fw::Caller& caller) const {
    return !check(key, caller.window_label, caller.local && fw::is_app_url(caller.page_url)).has_value();
}

// Only the opener has a scope here; for any other plugin the answer is no, whatever the value.
bool Permissions::in_scope(std::string_view plugin, std::string_view value) const {
    return plugin == "opener" && !check_open_url(value).has_value();
}

}  // namespace versari::manifest
