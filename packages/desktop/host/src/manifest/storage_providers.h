#pragma once

// Where the page reaches each cloud storage provider (authorisation page, token endpoint, API) and its client
// id there. Defaults: the providers' public hosts and no client id, so no provider can be connected until one
// is registered; `make run` points them at the local service's stand-ins.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/json.h"

namespace versari::manifest {

struct StorageProviderSetting {
    std::string id;  // the page's provider id: "dropbox", "onedrive", "google-drive"
    std::string auth_base;
    std::string token_base;
    std::string api_base;
    std::string client_id;
};

struct InvalidProviderAddress : std::runtime_error {
    explicit InvalidProviderAddress(std::string_view address)
        : std::runtime_error("Invalid storage provider address: " + std::string(address)) {}
};

std::vector<StorageProviderSetting> default_storage_providers();

// VERSARI_<ID>_AUTH_URL, _TOKEN_URL, _API_URL and _CLIENT_ID (ID: DROPBOX, ONEDRIVE, GOOGLE_DRIVE) over the
// defaults.
std::vector<StorageProviderSetting> storage_providers_from_env(std::vector<StorageProviderSetting> providers);

// The origin of a base address: an http(s) origin, optionally followed by a path of plain characters.
// Anything else throws `InvalidProviderAddress`.
std::string provider_origin(std::string_view base);

// Throws `InvalidProviderAddress` for the first address that is not a base address.
void validate_storage_providers(const std::vector<StorageProviderSetting>& providers);

// {"dropbox": {"authBase", "tokenBase", "apiBase", "clientId"}, ...} for the page's configuration.
fw::Json storage_providers_page_config(const std::vector<StorageProviderSetting>& providers);

// The origins the page calls: the token endpoints and the APIs.
std::vector<std::string> provider_connect_origins(const std::vector<StorageProviderSetting>& providers);

// The origins of the providers' sign-in pages, where the page's sign-in pop-up may go.
std::vector<std::string> provider_sign_in_origins(const std::vector<StorageProviderSetting>& providers);

}  // namespace versari::manifest
