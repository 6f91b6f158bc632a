/*
 * Gathers the settings from the environment and turns them into the configuration the framework
 * starts with. settings_from_env supplies the addresses; app_context checks them, obtains the
 * page's files and permissions, and hands these to build_app_context, which fills in the fixed
 * members. The page's own settings are added last, because they need the checked origin that
 * build_app_context never receives. An invalid service or provider address does not reach the
 * caller as an exception: it ends the process.
 */
#include "manifest/app_context.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "manifest/content_policy.h"
#include "manifest/page_resources.h"

#ifndef VERSARI_UPDATER_PUBKEY
#error "VERSARI_UPDATER_PUBKEY must be set by the build"
#endif

namespace versari::manifest {
namespace {

// A variable set to the empty string counts as unset, so it gives the fallback too.
std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

[[noreturn]] void settings_error(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    // std::_Exit runs no atexit handlers or static destructors and need not flush streams, so the
    // message is pushed out first.
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

AppSettings settings_from_env() {
    AppSettings s;
    s.service_url = without_trailing_slash(env_or("VERSARI_SERVICE_URL", s.service_url));
    // Must follow the line above: the trimmed service address is the fallback here, so setting
    // only VERSARI_SERVICE_URL moves both addresses.
    s.release_url = without_trailing_slash(env_or("VERSARI_RELEASE_URL", s.service_url));
    s.storage_providers = storage_providers_from_env(std::move(s.storage_providers));
    return s;
}

fw::Icon default_window_icon() {
    // A round violet badge with a lighter ring, drawn once; the pixels are not read from any file.
    fw::Icon icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Coordinates run from 0 to 31, so the centre is 15.5. On row 15, x = 1 is about 14.5
            // away and falls in the ring, x = 4 is about 11.5 away and gets the darker fill, and a
            // corner, about 21.9 away, keeps its zero alpha.
            double d = std::hypot(x - 15.5, y - 15.5);
            std::uint8_t* p = &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)];
            if (d > 15.5) continue;  // transparent outside
            bool ring = d > 12.5;
            p[0] = ring ? 0xC4 : 0x6D;
            p[1] = ring ? 0xB5 : 0x28;
            p[2] = ring ? 0xFD : 0xD9;
            p[3] = 0xFF;
        }
    }
    return icon;
}

fw::AppConfig build_app_context(std::shared_ptr<const fw::AssetResolver> assets,
                                std::shared_ptr<const fw::PermissionCheck> permissions,
                                const AppSettings& settings) {
    fw::AppConfig config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;

    config.window.label = "main";
    config.window.url = "index.html";
    config.window.title = "Versari";
    config.window.width = 1280;
    config.window.height = 800;
    config.window.min_width = 800;
    config.window.min_height = 600;
    config.window.decorations = false;
    config.window.drag_drop_enabled = false;
    // The storage providers' sign-in, and the app's page it comes back to.
    config.window.popups.origins = provider_sign_in_origins(settings.storage_providers);
    config.window.popups.return_url = std::string(fw::kAppOrigin) + "/oauth-callback.html";
    config.window.popups.width = 540;
    config.window.popups.height = 660;

    config.package = {.name = "Versari",
                      .version = kVersion,
                      .authors = "Versari",
                      .description = "Professional songwriting assistant",
                      .package_name = "versari"};
    config.icon = default_window_icon();

    config.plugin_settings["updater"] = {
        {"endpoints",
         {settings.service_url +
              "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}?bundle={{bundle_type}}",
          settings.release_url + "/releases/desktop/latest-{{target}}-{{arch}}.json"}},
        {"pubkey", VERSARI_UPDATER_PUBKEY}};

    config.assets = std::move(assets);
    config.permissions = std::move(permissions);
    return config;
}

fw::AppConfig app_context(const AppSettings& settings) {
    PageResources page;
    try {
        // Runs before the providers' origins are placed in the content policy by the next call.
        validate_storage_providers(settings.storage_providers);
        page = page_resources(settings.service_url, provider_connect_origins(settings.storage_providers));
    } catch (const InvalidServiceAddress& e) {
        // A setting, not a defect: one line and the start-up ends.
        settings_error(e.what());
    } catch (const InvalidProviderAddress& e) {
        settings_error(e.what());
    }
    // Only the two pointers are moved from, so page.service_origin is still readable below.
    auto config = build_app_context(std::move(page.assets), std::move(page.permissions), settings);
    // apiBaseUrl is the normalised origin that the content policy also lists, not the raw setting.
    config.plugin_settings["app"] = {
        {"pageConfig",
         {{"apiBaseUrl", page.service_origin},
          // A manual download may come from the release storage too.
          {"releaseBaseUrl", settings.release_url},
          {"storageProviders", storage_providers_page_config(settings.storage_providers)}}}};
    return config;
}

}  // namespace versari::manifest
