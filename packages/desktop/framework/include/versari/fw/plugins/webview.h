#pragma once

// The web-view plug-in: spell checking in the page's editable fields. WebKitGTK checks in the languages of
// its web context, not in an element's `lang`, so the plug-in turns checking on for the context of every
// window and lets the page choose the languages; an element's `spellcheck` attribute still decides whether
// it is checked at all.
// Command: "plugin:webview|set_spell_checking_languages" {languages: ["en-US", ...]} -> null. Each entry is
// a language tag, two or three lower-case letters with an optional region of two upper-case letters ("fr",
// "pt-BR"); it reaches the dictionaries as "pt_BR". Anything else is refused with unsupported_language_text,
// an empty list with "No spell-checking language given", and nothing changes. A language without an
// installed dictionary is logged and left out.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "versari/fw/plugin.h"

namespace versari::fw::webview {

// "en-US" -> "en_US", "fr" -> "fr"; nothing for any other text.
std::optional<std::string> dictionary_name(std::string_view language_tag);

// The refusal of a tag that is not one: `Unsupported spell-checking language "x": expected a tag such as
// "en-US"`.
std::string unsupported_language_text(std::string_view language_tag);

std::unique_ptr<Plugin> plugin();

}  // namespace versari::fw::webview
