/*
 * Checks which commands a page may call, which addresses it may open and how the underlying
 * wildcard matching behaves. Each permission test builds its set with Permissions::resolved, whose
 * flag adds the development grant, then queries it by command key, window label and whether the
 * page is the app's own. A refusal comes back as message text and a grant as an empty optional.
 * The last test asks the same questions through the framework's Caller, where the page's address
 * counts too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "manifest/permissions.h"

namespace {

// A test name from any text: letters and digits kept, everything else an underscore, the index in front.
template <typename Info>
std::string case_name(const Info& info, const char* text) {
    // GoogleTest needs unique names made of letters, digits and underscores. The index keeps them
    // unique when different punctuation collapses to the same text, and gives the empty key a
    // usable name: "c31_".
    std::string name = "c" + std::to_string(info.index) + "_";
    // The cast in the body matters because std::isalnum is undefined for a negative char, which a
    // non-ASCII byte can be.
    for (const char* c = text; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

using versari::manifest::Permissions;
using versari::manifest::wildcard_match;

// One command key and whether the main window's own page may call it when the development flag is
// off.
struct KeyCase {
    const char* key;
    bool granted;
};

class PermissionTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PermissionTable, GrantsTheMainWindowExactlyTheResolvedKeys) {
    const auto permissions = Permissions::resolved(false);
    const auto& c = GetParam();
    const auto result = permissions.check(c.key, "main", true);
    if (c.granted) {
        EXPECT_EQ(result, std::nullopt) << c.key;
    } else {
        EXPECT_EQ(result, "Command " + std::string(c.key) + " not allowed by ACL");
    }
}

// The refused keys include near misses of granted ones: a plugin without a command, a capital
// letter, a trailing space, a literal star and a missing "plugin:" prefix. A key must therefore
// match in full, and a star sent by the caller is plain text, not a pattern.
INSTANTIATE_TEST_SUITE_P(
    Keys, PermissionTable,
    ::testing::Values(KeyCase{"plugin:window|minimize", true}, KeyCase{"plugin:window|toggle_maximize", true},
                      KeyCase{"plugin:window|internal_toggle_maximize", true},
                      KeyCase{"plugin:window|start_dragging", true}, KeyCase{"plugin:window|destroy", true},
                      KeyCase{"plugin:window|is_maximized", true}, KeyCase{"plugin:app|version", true},
                      KeyCase{"plugin:app|bundle_type", true}, KeyCase{"plugin:event|listen", true},
                      KeyCase{"plugin:event|unlisten", true}, KeyCase{"plugin:opener|open_url", true},
                      KeyCase{"plugin:process|restart", true},
                      KeyCase{"plugin:updater|download_and_install", true},
                      KeyCase{"plugin:menu|set_as_app_menu", true},
                      KeyCase{"plugin:webview|set_spell_checking_languages", true},
                      KeyCase{"plugin:dialog|save", false}, KeyCase{"plugin:dialog|open", false},
                      KeyCase{"plugin:dialog|message", false}, KeyCase{"plugin:log|log", false},
                      KeyCase{"plugin:store|set", false}, KeyCase{"plugin:process|exit", false},
                      KeyCase{"plugin:image|from_path", false}, KeyCase{"plugin:window|create", false},
                      KeyCase{"plugin:window|set_size", false}, KeyCase{"plugin:opener|open_path", false},
                      KeyCase{"plugin:webview|internal_toggle_devtools", false},
                      KeyCase{"plugin:window", false}, KeyCase{"plugin:Window|minimize", false},
                      KeyCase{"plugin:window|minimize ", false}, KeyCase{"plugin:window|*", false},
                      KeyCase{"plugin:|", false}, KeyCase{"", false}, KeyCase{"window|minimize", false}),
    [](const auto& info) { return case_name(info, info.param.key); });

TEST(Permissions, OnlyTheMainWindowsOwnPagesAreGranted) {
    const auto permissions = Permissions::resolved(false);
    const std::string refused = "Command plugin:window|minimize not allowed by ACL";
    EXPECT_EQ(permissions.check("plugin:window|minimize", "main", true), std::nullopt);
    // Labels are compared exactly: case, a trailing space or an extra character each lose the
    // grant, and "*" does not stand for "main".
    for (const char* label : {"", "Main", "main ", "main2", "popup", "*"}) {
        EXPECT_EQ(permissions.check("plugin:window|minimize", label, true), refused) << label;
    }
    // The right label is not enough when the page is not the app's own.
    EXPECT_EQ(permissions.check("plugin:window|minimize", "main", false), refused);
}

TEST(Permissions, TheInspectorToggleIsADevelopmentGrantOnly) {
    EXPECT_FALSE(Permissions::resolved(false).granted("plugin:webview|internal_toggle_devtools"));
    EXPECT_TRUE(Permissions::resolved(true).granted("plugin:webview|internal_toggle_devtools"));
    EXPECT_FALSE(Permissions::resolved(true).granted("plugin:image|from_path"));
    // The size comparison pins the difference to this one key, so any other grant added only for
    // development fails here.
    EXPECT_EQ(Permissions::resolved(true).size(), Permissions::resolved(false).size() + 1);
}

TEST(Permissions, OpenUrlStaysInsideTheOpenerScope) {
    const auto permissions = Permissions::resolved(false);
    for (const char* url : {"mailto:help@versari.test", "tel:+4912345", "http://example.com/a?b#c",
                            "https://versari.test/download", "https://"}) {
        EXPECT_EQ(permissions.check_open_url(url), std::nullopt) << url;
    }
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://x", "HTTPS://x", " https://x",
                            "data:text/html,x", "versari://localhost/", "mailto", "http:/x", ""}) {
        EXPECT_EQ(permissions.check_open_url(url),
                  "URL not allowed by the opener scope: " + std::string(url));
    }
}

TEST(WildcardMatch, StarMatchesAnyText) {
    EXPECT_TRUE(wildcard_match("main", "main"));
    EXPECT_FALSE(wildcard_match("main", "mainx"));
    EXPECT_TRUE(wildcard_match("*", ""));
    // The first star can take "X" and the second "YbZ", so a "b" inside the text must not end the
    // match early.
    EXPECT_TRUE(wildcard_match("a*b*c", "aXbYbZc"));
    // Text after the last star is anchored to the end: without a closing "c" there is no match.
    EXPECT_FALSE(wildcard_match("a*b*c", "aXbYbZ"));
    EXPECT_TRUE(wildcard_match("https://*", "https://"));
    // An empty pattern does not act as a star.
    EXPECT_FALSE(wildcard_match("", "x"));
}

}  // namespace

namespace {

TEST(Permissions, AnswerTheFrameworksCheck) {
    const auto permissions = Permissions::resolved(false);
    const versari::fw::Caller page{"main", "main", "versari://localhost/index.html", true};
    EXPECT_TRUE(permissions.allowed("plugin:window|minimize", page));
    EXPECT_FALSE(permissions.allowed("plugin:dialog|save", page));
    EXPECT_FALSE(permissions.allowed("plugin:window|minimize", {"popup", "popup", page.page_url, true}));
    EXPECT_FALSE(
        permissions.allowed("plugin:window|minimize", {"main", "main", "https://evil.test/", false}));
    // The flag says the page is the app's own, yet the foreign address alone is enough to refuse
    // it.
    EXPECT_FALSE(permissions.allowed("plugin:window|minimize", {"main", "main", "https://evil.test/", true}));
    EXPECT_TRUE(permissions.in_scope("opener", "https://versari.test"));
    EXPECT_FALSE(permissions.in_scope("opener", "file:///etc/passwd"));
    // Scope belongs to the plugin asked about: an address the opener accepts is not in scope for
    // the updater.
    EXPECT_FALSE(permissions.in_scope("updater", "https://versari.test"));
}

}  // namespace
