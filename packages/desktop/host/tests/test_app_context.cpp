// The shipped configuration as build_app_context assembles it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "manifest/app_context.h"
#include "versari/fw/plugins/minisign.h"

namespace {

namespace fw = versari::fw;
using versari::manifest::AppSettings;
using versari::manifest::build_app_context;
using versari::manifest::default_storage_providers;

TEST(AppContext, ShipsTheIdentityWindowPackageAndUpdaterSettings) {
    // Both made-up hosts turn up again below as the beginnings of the two updater endpoints, which
    // shows that the endpoints are built from these settings.
    const AppSettings settings{.service_url = "https://service.test", .release_url = "https://releases.test"};
    const fw::AppConfig config = build_app_context(nullptr, nullptr, settings);

    EXPECT_EQ(config.product_name, "Versari");
    EXPECT_EQ(config.version, "0.1.5");
    EXPECT_EQ(config.identifier, "com.versari.desktop");

    EXPECT_EQ(config.window.label, "main");
    EXPECT_EQ(config.window.url, "index.html");
    EXPECT_EQ(config.window.title, "Versari");
    EXPECT_EQ(config.window.width, 1280);
    EXPECT_EQ(config.window.height, 800);
    EXPECT_EQ(config.window.min_width, 800);
    EXPECT_EQ(config.window.min_height, 600);
    EXPECT_FALSE(config.window.decorations);
    EXPECT_FALSE(config.window.drag_drop_enabled);
    EXPECT_TRUE(config.window.resizable);

    EXPECT_EQ(config.package.name, "Versari");
    EXPECT_EQ(config.package.version, "0.1.5");
    EXPECT_EQ(config.package.authors, "Versari");
    EXPECT_EQ(config.package.description, "Professional songwriting assistant");
    EXPECT_EQ(config.package.package_name, "versari");
    EXPECT_EQ(config.icon.width, 32);
    EXPECT_EQ(config.icon.height, 32);
    // 32 x 32 pixels at four bytes each make 4096 bytes.
    EXPECT_EQ(config.icon.rgba.size(), 4096U);

    // Two endpoints in order, and only these two keys: no install-mode section.
    const fw::Json& updater = config.plugin_settings.at("updater");
    // The size check is what catches an additional key; at() throws for a missing one.
    EXPECT_EQ(updater.size(), 2U);
    // The names in double braces must still be there unexpanded: the configuration carries them as
    // templates.
    EXPECT_EQ(
        updater.at("endpoints"),
        fw::Json::array({"https://service.test/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"
                         "?bundle={{bundle_type}}",
                         "https://releases.test/releases/desktop/latest-{{target}}-{{arch}}.json"}));
    const std::string pubkey = updater.at("pubkey").get<std::string>();
#ifdef VERSARI_UPDATER_TEST_KEY
    // A test build carries the public half of the pair it made: a minisign public-key file in Base64, whose
    // first line is the "untrusted comment:" line.
    EXPECT_EQ(pubkey.size(), 152U);
    // These 24 Base64 characters stand for exactly 18 bytes, the length of that opening text, so
    // the prefix does not depend on what follows it.
    EXPECT_TRUE(pubkey.starts_with("dW50cnVzdGVkIGNvbW1lbnQ6")) << pubkey;
    // The shipped value is the whole key file in Base64, while the file on disk is read as plain
    // lines. The two sides therefore go through different parsers, and it is the parsed id and key
    // that are compared, not the text.
    const versari::fw::minisign::PublicKey shipped = versari::fw::minisign::decode_public_key(pubkey);
    std::ifstream in(VERSARI_UPDATER_TEST_KEY);
    std::string comment, key_line;
    std::getline(in, comment);
    // The key is on the second line; the first getline only steps over the comment line.
    std::getline(in, key_line);
    const versari::fw::minisign::PublicKey made = versari::fw::minisign::parse_public_key_line(key_line);
    EXPECT_EQ(shipped.key_id, made.key_id);
    EXPECT_EQ(shipped.key, made.key);
#else
    // A build given no key installs nothing.
    EXPECT_TRUE(pubkey.empty() || pubkey.size() == 152U) << pubkey;
#endif
}

TEST(AppContext, PopUpsOpenAtTheStorageProvidersSignInPagesOnly) {
    // The defaults, and stand-ins that share one origin (with a path each) behind another's default.
    AppSettings settings;
    // With untouched settings the three default providers are in force, and the comparison fixes
    // their order as well.
    EXPECT_EQ(build_app_context(nullptr, nullptr, settings).window.popups.origins,
              (std::vector<std::string>{"https://www.dropbox.com", "https://login.microsoftonline.com",
                                        "https://accounts.google.com"}));
    settings.storage_providers = default_storage_providers();
    // Only two of the three providers are replaced, so the third keeps its default origin.
    settings.storage_providers[0].auth_base = "http://127.0.0.1:8787/providers/dropbox/www";
    settings.storage_providers[1].auth_base = "HTTP://127.0.0.1:8787/providers/onedrive/login";
    const fw::PopupPolicy popups = build_app_context(nullptr, nullptr, settings).window.popups;
    EXPECT_EQ(popups.origins,
              (std::vector<std::string>{"http://127.0.0.1:8787", "https://accounts.google.com"}));
    // The return address does not follow the providers: it stays the same with replaced sign-in
    // pages.
    EXPECT_EQ(popups.return_url, "versari://localhost/oauth-callback.html");
    EXPECT_EQ(popups.width, 540);
    EXPECT_EQ(popups.height, 660);
}

}  // namespace
