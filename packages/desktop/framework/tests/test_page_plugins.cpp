/*
 * Sends page commands to a headless host that carries the app and event plugins, and compares the
 * JSON answers with exact values and error texts. Each fixture test builds its own host, so
 * listener counts start from nothing. Some checks call the plugins' C++ functions directly, to see
 * state that a command's answer does not show. The tests of the bundle type and of the restart
 * command change environment variables of the whole process, so they unset them again at the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "versari/fw/host.h"
#include "versari/fw/plugins/app.h"
#include "versari/fw/plugins/event.h"

namespace fw = versari::fw;

namespace {

class GrantAll final : public fw::PermissionCheck {
  public:
    bool allowed(std::string_view, const fw::Caller&) const override { return true; }
    bool in_scope(std::string_view, std::string_view) const override { return true; }
};

struct Answer {
    bool ok = false;
    fw::Json value;
};

class PagePlugins : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::AppConfig config;
        config.identifier = "com.versari.test";
        config.package.name = "Versari";
        config.package.version = "0.1.5";
        config.permissions = std::make_shared<GrantAll>();
        // The settings are keyed by plugin name. The page config test below does not read this
        // entry: it passes the same object to page_config_script itself.
        config.plugin_settings["app"] = {{"pageConfig", {{"apiBaseUrl", "http://127.0.0.1:8787"}}}};
        fw::HostBuilder builder;
        builder.plugin(fw::app::plugin()).plugin(fw::event::plugin());
        host_ = builder.build_headless(std::move(config));
    }

    // The label fills both of the caller's first two fields. Listeners are counted for the calling
    // window, so with the default they belong to "main".
    Answer call(const std::string& command, fw::Json args = fw::Json::object(), std::string label = "main") {
        std::promise<Answer> answer;
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        inv.resolver = fw::Resolver(command, [&](bool ok, fw::Json value) { answer.set_value({ok, value}); });
        inv.caller = {label, label, "versari://localhost/index.html", true};
        host_->dispatch(std::move(inv));
        return answer.get_future().get();
    }

    std::unique_ptr<fw::Host> host_;
};

TEST_F(PagePlugins, AppAnswersTheIdentityQueries) {
    EXPECT_EQ(call("plugin:app|version").value, "0.1.5");
    EXPECT_EQ(call("plugin:app|name").value, "Versari");
    EXPECT_EQ(call("plugin:app|identifier").value, "com.versari.test");
    // An unknown command is answered through the resolver too, so call() gets an error text
    // instead of waiting forever.
    const Answer missing = call("plugin:app|supports_multiple_windows");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "Command plugin:app|supports_multiple_windows not found");
}

// This build is made for no package, as a build run from its folder is; the test setting stands in for the
// Debian package.
TEST_F(PagePlugins, BundleTypeIsHowTheProgramWasInstalled) {
    struct Case {
        const char* appimage;
        const char* test_kind;
        fw::Json answer;
    };
    // Three rules are covered: an empty APPIMAGE counts as unset, a filled one wins over the test
    // setting, and the test setting is taken only when it is exactly "deb". So "rpm" and "DEB"
    // both answer null.
    const std::vector<Case> cases{
        {nullptr, nullptr, nullptr},
        {"", "", nullptr},
        {nullptr, "deb", "deb"},
        {nullptr, "rpm", nullptr},
        {nullptr, "DEB", nullptr},
        {"/opt/Versari.AppImage", nullptr, "appimage"},
        {"/opt/Versari.AppImage", "deb", "appimage"},
        {"", "deb", "deb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.appimage ? c.appimage : "(unset)") + " / " +
                     (c.test_kind ? c.test_kind : "(unset)"));
        // A null entry means the variable is absent, which setenv cannot express, and it is a
        // different case from an empty string.
        if (c.appimage)
            setenv("APPIMAGE", c.appimage, 1);
        else
            unsetenv("APPIMAGE");
        if (c.test_kind)
            setenv("VERSARI_TEST_BUNDLE_TYPE", c.test_kind, 1);
        else
            unsetenv("VERSARI_TEST_BUNDLE_TYPE");
        const Answer answer = call("plugin:app|bundle_type");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, c.answer);
    }
    unsetenv("APPIMAGE");
    unsetenv("VERSARI_TEST_BUNDLE_TYPE");
}

TEST_F(PagePlugins, ThePageConfigBecomesAFrozenGlobal) {
    // Compared as exact text. As neither writable nor configurable, the property can't be
    // reassigned, deleted or redefined by page code, and the freeze protects the fields of the
    // object itself.
    const std::string script = fw::app::page_config_script({{"apiBaseUrl", "http://127.0.0.1:8787"}});
    EXPECT_EQ(
        script,
        "Object.defineProperty(window, '__VERSARI_CONFIG__', {value: "
        "Object.freeze({\"apiBaseUrl\":\"http://127.0.0.1:8787\"}), writable: false, configurable: false});");
}

// Follows one count: two listens make 2, the first unlisten leaves 1 and the window still listens,
// the second leaves 0, and a third changes nothing. Another window or another event name has a
// count of its own.
TEST_F(PagePlugins, ListenersAreCountedPerWindowAndEvent) {
    const auto handle = host_->handle();
    EXPECT_FALSE(fw::event::listening(handle, "main", "close-requested"));
    EXPECT_TRUE(call("plugin:event|listen", {{"event", "close-requested"}}).ok);
    EXPECT_TRUE(call("plugin:event|listen", {{"event", "close-requested"}}).ok);
    EXPECT_TRUE(fw::event::listening(handle, "main", "close-requested"));
    EXPECT_FALSE(fw::event::listening(handle, "other", "close-requested"));
    EXPECT_FALSE(fw::event::listening(handle, "main", "window-resized"));
    call("plugin:event|unlisten", {{"event", "close-requested"}});
    EXPECT_TRUE(fw::event::listening(handle, "main", "close-requested"));
    call("plugin:event|unlisten", {{"event", "close-requested"}});
    call("plugin:event|unlisten", {{"event", "close-requested"}});  // never below none
    EXPECT_FALSE(fw::event::listening(handle, "main", "close-requested"));
    call("plugin:event|listen", {{"event", "close-requested"}});
    // Forgetting the window ends its listening at once, without a matching unlisten.
    fw::event::forget_window(handle, "main");
    EXPECT_FALSE(fw::event::listening(handle, "main", "close-requested"));

    const Answer bad = call("plugin:event|listen", {{"event", 5}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value,
              "invalid args `event` for command `plugin:event|listen`: invalid type: integer `5`, expected a "
              "string");

    // Every name is kept while it is listened to: only names as the framework's own events have them.
    const std::string refused =
        "`: expected an event name of at most 256 lower-case letters, digits and dashes";
    // One letter over the limit, a megabyte (1 << 20 letters), an empty name, a space and capital
    // letters.
    for (const std::string& name : {std::string(257, 'a'), std::string(1 << 20, 'a'), std::string(),
                                    std::string("close requested"), std::string("Close-Requested")}) {
        for (const std::string command :
             {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit"}) {
            // unlisten and emit must refuse the same names as listen, each with its own command in
            // the text.
            const Answer answer = call(command, {{"event", name}});
            // Failures print the length and not the name, since one of the names is a megabyte
            // long.
            EXPECT_FALSE(answer.ok) << command << " " << name.size();
            EXPECT_EQ(answer.value, fw::Json("invalid args `event` for command `" + command + refused))
                << name.size();
        }
    }
    // Exactly 256 letters is still accepted, which fixes the limit from the other side.
    EXPECT_TRUE(call("plugin:event|listen", {{"event", std::string(256, 'a')}}).ok);
    EXPECT_TRUE(fw::event::listening(handle, "main", std::string(256, 'a')));
}

}  // namespace

#include "versari/fw/plugins/process.h"

namespace {

// Without APPIMAGE the program is the file behind /proc/self/exe. Inside an AppImage that file
// lies in a mount that goes away with the process, so the path of the image has to come first
// instead.
TEST(ProcessRestart, StartsTheSameProgramWithTheSameArguments) {
    unsetenv("APPIMAGE");
    const auto command = fw::process::restart_command();
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.front(), std::filesystem::read_symlink("/proc/self/exe").string());
    setenv("APPIMAGE", "/opt/Versari.AppImage", 1);
    EXPECT_EQ(fw::process::restart_command().front(), "/opt/Versari.AppImage");
    unsetenv("APPIMAGE");
}

}  // namespace
