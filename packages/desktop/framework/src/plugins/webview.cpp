/*
 * Turns on spell checking for new windows and lets a page choose its languages through one
 * command. The command checks the whole list, turns each tag into a dictionary name, hands the
 * names to WebKit and logs those it did not take. WebKit keeps these settings in the web context,
 * so views that share a context share the languages.
 */
#include "versari/fw/plugins/webview.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "versari/fw/args.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/window.h"

namespace versari::fw::webview {
namespace {

bool all_of_range(std::string_view text, char first, char last) {
    // True for empty text, so callers check the length as well.
    return std::all_of(text.begin(), text.end(), [&](char c) { return c >= first && c <= last; });
}

WebKitWebContext* context_of(const Invocation& inv) {
    Window* window = inv.handle.window(inv.caller.window_label);
    if (window == nullptr || window->web_view() == nullptr) throw CommandError("window not found");
    return webkit_web_view_get_context(WEBKIT_WEB_VIEW(window->web_view()));
}

// This runs on the main loop, and WebKit takes its time over every entry of a long list.
constexpr std::size_t kMaxLanguages = 64;
// Measured in bytes, as std::string counts them.
constexpr std::size_t kMaxLanguageChars = 35;
// The limits are written out in this text and must be changed together with the two constants.
constexpr const char* kTooManyLanguages =
    "Too many or too long spell-checking languages: at most 64 tags of at most 35 characters each";

Json set_spell_checking_languages(const Invocation& inv) {
    // The length is looked at in the raw payload, so an overlong list is refused before its
    // strings are read out. Payloads of another shape are left to read_strings.
    if (const Json* payload = std::get_if<Json>(&inv.payload); payload != nullptr && payload->is_object()) {
        const auto given = payload->find("languages");
        if (given != payload->end() && given->is_array() && given->size() > kMaxLanguages) {
            throw CommandError(kTooManyLanguages);
        }
    }
    const std::vector<std::string> tags = args::read_strings(inv, "languages");
    if (tags.empty()) throw CommandError("No spell-checking language given");
    for (const auto& tag : tags) {
        // This answer does not repeat the tag, unlike the one for an unsupported language, so a
        // very long tag is not echoed back.
        if (tag.size() > kMaxLanguageChars) throw CommandError(kTooManyLanguages);
    }
    // Every entry is checked before any reaches WebKit: a refused list changes nothing.
    std::vector<std::string> names;
    names.reserve(tags.size());
    for (const auto& tag : tags) {
        auto name = dictionary_name(tag);
        if (!name) throw CommandError(unsupported_language_text(tag));
        names.push_back(std::move(*name));
    }
    // WebKit expects an array ended by a null pointer. The entries point into names, which must
    // not change until the call below is done.
    std::vector<const gchar*> list;
    list.reserve(names.size() + 1);
    for (const auto& name : names) list.push_back(name.c_str());
    list.push_back(nullptr);

    WebKitWebContext* context = context_of(inv);
    webkit_web_context_set_spell_checking_languages(context, list.data());

    // WebKit drops a language it has no dictionary for without a word; say so where it can be seen.
    const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context);
    for (const auto& name : names) {
        bool found = false;
        // A null result from WebKit leaves found false, so each name is then logged as missing.
        for (auto it = loaded; it != nullptr && *it != nullptr; ++it) found = found || name == *it;
        if (!found) log::get("versari")->warn("No spell-checking dictionary for {} is installed", name);
    }
    // The caller gets the same answer whether or not dictionaries were missing; only the log tells
    // the difference.
    return Json();
}

class WebviewPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "webview"; }

    void window_created(Window& window) override {
        if (window.web_view() == nullptr) return;
        WebKitWebContext* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(window.web_view()));
        webkit_web_context_set_spell_checking_enabled(context, TRUE);
    }

    bool invoke(std::string_view command, Invocation& invocation) override {
        // Checked before the invocation is moved from, so a command that is not handled here
        // leaves it intact.
        if (command != "set_spell_checking_languages") return false;
        run_sync(std::move(invocation), set_spell_checking_languages);
        return true;
    }
};

}  // namespace

// "en-US" splits at the dash into "en" and "US" and gives "en_US"; "de" gives "de". Case matters,
// and a third part is refused: "zh-Hant-TW" leaves "Hant-TW" as the region, which is not two
// letters long.
std::optional<std::string> dictionary_name(std::string_view language_tag) {
    const auto dash = language_tag.find('-');
    const std::string_view language = language_tag.substr(0, dash);
    if (language.size() < 2 || language.size() > 3 || !all_of_range(language, 'a', 'z')) return std::nullopt;
    if (dash == std::string_view::npos) return std::string(language);
    const std::string_view region = language_tag.substr(dash + 1);
    if (region.size() != 2 || !all_of_range(region, 'A', 'Z')) return std::nullopt;
    return std::string(language) + "_" + std::string(region);
}

std::string unsupported_language_text(std::string_view language_tag) {
    // Dumping as JSON adds the quotes and escapes control characters; the replace handler
    // substitutes invalid UTF-8, which would otherwise make dump throw.
    const std::string quoted =
        Json(std::string(language_tag)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return "Unsupported spell-checking language " + quoted + ": expected a tag such as \"en-US\"";
}

std::unique_ptr<Plugin> plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace versari::fw::webview
