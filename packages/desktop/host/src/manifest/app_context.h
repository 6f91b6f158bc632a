#pragma once

// The compiled-in application context: identity, the window "main", package information, the window icon,
// the updater settings, and the page's files and permissions. Built once at start-up, read-only afterwards.

#include <memory>
#include <string>
#include <vector>

#include "manifest/storage_providers.h"

#include "versari/fw/config.h"
#include "versari/fw/permissions.h"
#include "versari/fw/scheme.h"

namespace versari::manifest {

inline constexpr const char* kProductName = "Versari";
inline constexpr const char* kVersion = "0.1.5";
inline constexpr const char* kIdentifier = "com.versari.desktop";
inline constexpr const char* kDefaultServiceUrl = "http://127.0.0.1:8787";

// Addresses that are settings rather than constants.
struct AppSettings {
    std::string service_url = kDefaultServiceUrl;  // the service the page and the updater talk to
    std::string release_url = kDefaultServiceUrl;  // the release storage of the second update endpoint
    std::vector<StorageProviderSetting> storage_providers = default_storage_providers();
};

// VERSARI_SERVICE_URL and VERSARI_RELEASE_URL when set (scripts/run sets the first), the storage providers'
// settings (storage_providers.h), else the defaults.
AppSettings settings_from_env();

// Pure: fills every member from constants and the settings; touches no file and no network.
fw::AppConfig build_app_context(std::shared_ptr<const fw::AssetResolver> assets,
                                std::shared_ptr<const fw::PermissionCheck> permissions,
                                const AppSettings& settings);

// The context thread's only call: the host's page files and permissions with build_app_context.
fw::AppConfig app_context(const AppSettings& settings);

// The default window icon: 32 x 32, 8-bit RGBA (4,096 bytes).
fw::Icon default_window_icon();

}  // namespace versari::manifest
