// Spell checking as the page sets it: the real window and web context under a display, and the language-tag
// rule on its own. The window tests skip without DISPLAY (scripts/test runs ctest under xvfb-run); they need
// the hunspell dictionaries that scripts/install-deps installs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "page_script.h"
#include "test_support.h"
#include "versari/fw/host.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/plugins/webview.h"
#include "versari/fw/window.h"

namespace fw = versari::fw;
using versari::testing::page_bridge_ready;
using versari::testing::pump_until;
using versari::testing::run;
using versari::testing::ScriptResult;

namespace {

TEST(DictionaryName, MapsLanguageTagsAndRefusesEverythingElse) {
    struct Case {
        std::string tag;
        std::optional<std::string> name;
    };
    // A language of two or three small letters may be followed by a dash and two capitals, and the
    // dash becomes an underscore. Anything else is refused whole and not repaired, so "en-us" is
    // not raised to "en-US" and a path gives no name.
    for (const auto& c : std::vector<Case>{
             {"en-US", "en_US"},
             {"en-GB", "en_GB"},
             {"es-ES", "es_ES"},
             {"fr-FR", "fr_FR"},
             {"de-DE", "de_DE"},
             {"pt-PT", "pt_PT"},
             {"pt-BR", "pt_BR"},
             {"it-IT", "it_IT"},
             {"fr", "fr"},
             {"ast-ES", "ast_ES"},
             {"", std::nullopt},
             {"e", std::nullopt},
             {"en_US", std::nullopt},
             {"en-us", std::nullopt},
             {"EN-US", std::nullopt},
             {"en-", std::nullopt},
             {"-US", std::nullopt},
             {"en-USA", std::nullopt},
             {"en-US-x", std::nullopt},
             {"engl-US", std::nullopt},
             {"en-US ", std::nullopt},
             {"../../etc/passwd", std::nullopt},
             {std::string("en\0US", 5), std::nullopt},
             {"é-US", std::nullopt},
         }) {
        EXPECT_EQ(fw::webview::dictionary_name(c.tag), c.name) << c.tag;
    }
}

TEST(DictionaryName, TheRefusalQuotesTheTagAsText) {
    EXPECT_EQ(fw::webview::unsupported_language_text("en_US"),
              "Unsupported spell-checking language \"en_US\": expected a tag such as \"en-US\"");
    // The quote and the line break come out escaped, so a tag taken from the page can neither end
    // the quoted part early nor start a new line in the message.
    EXPECT_EQ(fw::webview::unsupported_language_text("a\"b\n"),
              "Unsupported spell-checking language \"a\\\"b\\n\": expected a tag such as \"en-US\"");
}

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Spelling</title></head>
<body><textarea spellcheck="true"></textarea><script>window.ready = true;</script></body></html>
)";

// Serves the page from memory. "/" and "/index.html" give the same asset under the same path, and
// other paths give nothing.
class TestAssets final : public fw::AssetResolver {
  public:
    std::optional<fw::Asset> resolve(std::string_view path) const override {
        if (path != "/" && path != "/index.html") return std::nullopt;
        fw::Asset asset;
        // Copied through the view's range, so the literal's closing zero byte does not become part
        // of the page.
        asset.bytes.assign(kPage.begin(), kPage.end());
        asset.path = "/index.html";
        return asset;
    }
};

// Lets through just what these tests call: a webview plugin command, from local content, in the
// window labelled "main". A build with another label or plugin would need this widened.
class WebviewOnly final : public fw::PermissionCheck {
  public:
    bool allowed(std::string_view key, const fw::Caller& caller) const override {
        return caller.window_label == "main" && caller.local && key.starts_with("plugin:webview|");
    }
    bool in_scope(std::string_view, std::string_view) const override { return false; }
};

// invoke(...) in the page: the answer or the rejection value.
ScriptResult invoke(fw::Window& window, const std::string& args_js) {
    // The script catches a rejection and returns it as data, so a refused command can be told from
    // a script that failed. args_js is pasted in as JavaScript source, so callers pass an object
    // literal.
    auto r = run(window,
                 "try { return {ok: true, value: await "
                 "window.__VERSARI_IPC__.invoke('plugin:webview|set_spell_checking_languages', " +
                     args_js + ")}; } catch (e) { return {ok: false, value: e}; }");
    // The marked text cannot equal an expected refusal, so a broken script does not pass as a
    // refused command.
    if (!r.ok || !r.value.is_object()) return {false, "<script failed: " + r.value.dump() + ">"};
    // An answer without a value key reads as null, which is what a successful call is compared
    // with.
    return {r.value.value("ok", false), r.value.value("value", fw::Json())};
}

std::vector<std::string> languages_in_use(fw::Window& window) {
    // The languages belong to the web context and not to the single view, so they are read from
    // there.
    auto* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(window.web_view()));
    std::vector<std::string> out;
    const gchar* const* languages = webkit_web_context_get_spell_checking_languages(context);
    // The array ends with a null pointer and is itself null when no languages are set, which gives
    // an empty list. The strings belong to the context, so they are copied.
    for (auto it = languages; it != nullptr && *it != nullptr; ++it) out.emplace_back(*it);
    return out;
}

// Sets up a separate data, state and log folder for each test and builds a host with the log and
// webview plugins. A test builds its host itself, after SetUp has set the environment.
class SpellChecking : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty DISPLAY counts as none. Skipping in SetUp also leaves out the test body, so no
        // host is built without a display.
        if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
            GTEST_SKIP() << "needs a display: run under xvfb-run (scripts/test does)";
        }
        // The variables apply to the whole process and outlast the test, so each test sets them
        // again, overwriting the folder of the one before.
        setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder_.path() / "state").c_str(), 1);
    }

    std::unique_ptr<fw::Host> build() {
        fw::HostBuilder builder;
        // The folder and the name "test" together make the logs/test.log that log_text reads.
        builder.plugin(fw::log::plugin({.outputs = {fw::log::Folder{folder_.path() / "logs", "test"}}}))
            .plugin(fw::webview::plugin());
        fw::AppConfig config;
        config.identifier = "com.versari.test";
        config.window.title = "Versari";  // "main" at index.html
        // Page and permissions come from the two small classes above, so the test needs no files
        // or settings of the application.
        config.assets = std::make_shared<TestAssets>();
        config.permissions = std::make_shared<WebviewOnly>();
        return builder.build(std::move(config));
    }

    std::string log_text() {
        // Lines may still be waiting to be written, and reading without the flush could miss the
        // one a test looks for.
        fw::log::flush();
        return fw::testing::read_file(folder_.path() / "logs/test.log");
    }

    // Destroyed after the test body, so the folder outlives the host that logs into it.
    fw::testing::TempFolder folder_;
};

TEST_F(SpellChecking, ThePageChoosesTheContextsLanguages) {
    auto host = build();
    // The host runs while this callback works, and the call returns once the window is closed,
    // which is why the callback ends with close.
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        // invoke uses an object that the bridge puts into the page, so nothing may be sent before
        // it is there.
        ASSERT_TRUE(page_bridge_ready(w));
        auto* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(w.web_view()));
        // Checking is already on before the page has chosen a language; the command only picks the
        // languages.
        EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));

        struct Case {
            std::string args;
            std::vector<std::string> in_use;
        };
        // The rows share one window, so they also show that a new list replaces the old one: after
        // pt_BR and en_GB, choosing es-ES leaves es_ES alone. The order of the tags is kept.
        for (const auto& c : std::vector<Case>{
                 {"{languages: ['en-US']}", {"en_US"}},
                 {"{languages: ['de-DE']}", {"de_DE"}},
                 {"{languages: ['pt-BR', 'en-GB']}", {"pt_BR", "en_GB"}},
                 {"{languages: ['es-ES']}", {"es_ES"}},
                 {"{languages: ['fr-FR']}", {"fr_FR"}},
                 {"{languages: ['pt-PT']}", {"pt_PT"}},
                 {"{languages: ['it-IT']}", {"it_IT"}},
             }) {
            const auto answer = invoke(w, c.args);
            EXPECT_TRUE(answer.ok) << c.args << ": " << answer.value.dump();
            // Success answers null, so a page learns nothing here about tags that were left out.
            EXPECT_EQ(answer.value, fw::Json()) << c.args;
            EXPECT_EQ(languages_in_use(w), c.in_use) << c.args;
        }

        // A tag without a dictionary is left out and logged; the others still apply.
        EXPECT_TRUE(invoke(w, "{languages: ['zz-ZZ', 'en-US']}").ok);
        EXPECT_EQ(languages_in_use(w), std::vector<std::string>{"en_US"});
        // The log names the dictionary, zz_ZZ, and not the tag zz-ZZ that the page sent.
        EXPECT_NE(log_text().find("No spell-checking dictionary for zz_ZZ is installed"), std::string::npos)
            << log_text();
        w.close();
    });
}

TEST_F(SpellChecking, BadArgumentsAreRefusedAndChangeNothing) {
    auto host = build();
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& w = *h.window("main");
        ASSERT_TRUE(page_bridge_ready(w));
        // Starts from a language that none of the rows below asks for, so a change made by a
        // refused call would be visible.
        ASSERT_TRUE(invoke(w, "{languages: ['fr-FR']}").ok);

        const std::string command = "plugin:webview|set_spell_checking_languages";
        struct Case {
            std::string args;
            std::string error;
        };
        // In the second row a good tag stands before a bad one. Applying tags one by one would
        // leave de_DE in use, so the whole list has to be checked first. A badly formed tag is an
        // error, unlike a well-formed one without a dictionary, which is merely left out.
        for (const auto& c : std::vector<Case>{
                 {"{languages: ['en_US']}",
                  "Unsupported spell-checking language \"en_US\": expected a tag such as \"en-US\""},
                 {"{languages: ['de-DE', 'en-US; rm -rf ~']}",
                  "Unsupported spell-checking language \"en-US; rm -rf ~\": expected a tag such as "
                  "\"en-US\""},
                 {"{languages: ['']}",
                  "Unsupported spell-checking language \"\": expected a tag such as \"en-US\""},
                 {"{languages: []}", "No spell-checking language given"},
                 {"{languages: 'en-US'}", "invalid args `languages` for command `" + command +
                                              "`: invalid type: string \"en-US\", expected a sequence"},
                 {"{languages: [5]}", "invalid args `languages` for command `" + command +
                                          "`: invalid type: integer `5`, expected a string"},
                 {"{}", "invalid args `languages` for command `" + command + "`: command " + command +
                            " missing required key languages"},
             }) {
            const auto answer = invoke(w, c.args);
            EXPECT_FALSE(answer.ok) << c.args;
            // The rejection value is the bare text and not an object around it.
            EXPECT_EQ(answer.value, c.error) << c.args;
            // Read again after each refusal, so the row that changed something is the one
            // reported.
            EXPECT_EQ(languages_in_use(w), std::vector<std::string>{"fr_FR"}) << c.args;
        }
        w.close();
    });
}

}  // namespace
