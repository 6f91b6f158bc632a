/*
 * Settles where each cloud storage provider is reached and under which client id, then gives the
 * page its configuration and lists the origins involved. Defaults pass through the environment
 * overlay, which replaces text without checking it. An address is parsed only in provider_origin,
 * reached by validation or while an origin list is built. The page configuration copies addresses
 * as they stand, so validation has to run before it for a malformed one to be refused.
 */
#include "manifest/storage_providers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "manifest/content_policy.h"

namespace versari::manifest {
namespace {

// A variable set to nothing counts as unset, so it cannot blank out a default.
std::string env_or(const std::string& name, const std::string& fallback) {
    const char* value = std::getenv(name.c_str());
    return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

// "google-drive" becomes "GOOGLE_DRIVE", because shells do not accept a hyphen in a variable name.
// The cast matters: toupper is undefined for a negative char.
std::string env_name(std::string_view id) {
    std::string out;
    for (const char c : id)
        out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void add_once(std::vector<std::string>& list, std::string value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

std::vector<StorageProviderSetting> default_storage_providers() {
    return {
        {"dropbox", "https://www.dropbox.com", "https://api.dropboxapi.com", "https://api.dropboxapi.com",
         ""},
        {"onedrive", "https://login.microsoftonline.com", "https://login.microsoftonline.com",
         "https://graph.microsoft.com", ""},
        {"google-drive", "https://accounts.google.com", "https://oauth2.googleapis.com",
         "https://www.googleapis.com", ""},
    };
}

std::vector<StorageProviderSetting> storage_providers_from_env(
    std::vector<StorageProviderSetting> providers) {
    for (auto& p : providers) {
        const std::string prefix = "VERSARI_" + env_name(p.id);
        // The trim covers the fallback too, so a base ends without a slash whichever source it
        // came from.
        p.auth_base = without_trailing_slash(env_or(prefix + "_AUTH_URL", p.auth_base));
        p.token_base = without_trailing_slash(env_or(prefix + "_TOKEN_URL", p.token_base));
        p.api_base = without_trailing_slash(env_or(prefix + "_API_URL", p.api_base));
        p.client_id = env_or(prefix + "_CLIENT_ID", p.client_id);
    }
    return providers;
}

std::string provider_origin(std::string_view base) {
    const auto scheme_end = base.find("://");
    if (scheme_end == std::string_view::npos) throw InvalidProviderAddress(base);
    const auto path_start = base.find('/', scheme_end + 3);
    const std::string_view path = path_start == std::string_view::npos ? "" : base.substr(path_start);
    // A query, fragment, percent escape or space after that slash fails here; an empty path
    // passes.
    const bool plain_path = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.';
    });
    if (!plain_path || path.find("..") != std::string_view::npos) throw InvalidProviderAddress(base);
    try {
        // Without a path, path_start is npos and substr keeps the whole address. A refusal is
        // rethrown under this module's type, naming the full base.
        return service_origin(base.substr(0, path_start));
    } catch (const InvalidServiceAddress&) {
        throw InvalidProviderAddress(base);
    }
}

void validate_storage_providers(const std::vector<StorageProviderSetting>& providers) {
    for (const auto& p : providers) {
        // The returned origin is dropped; only the throw counts. The client id is not checked.
        for (const auto* base : {&p.auth_base, &p.token_base, &p.api_base}) provider_origin(*base);
    }
}

fw::Json storage_providers_page_config(const std::vector<StorageProviderSetting>& providers) {
    fw::Json config = fw::Json::object();
    for (const auto& p : providers) {
        config[p.id] = {{"authBase", p.auth_base},
                        {"tokenBase", p.token_base},
                        {"apiBase", p.api_base},
                        {"clientId", p.client_id}};
    }
    return config;
}

std::vector<std::string> provider_connect_origins(const std::vector<StorageProviderSetting>& providers) {
    std::vector<std::string> origins;
    for (const auto& p : providers) {
        // Dropbox's default token and API addresses are equal, so its origin is listed once.
        add_once(origins, provider_origin(p.token_base));
        add_once(origins, provider_origin(p.api_base));
    }
    return origins;
}

std::vector<std::string> provider_sign_in_origins(const std::vector<StorageProviderSetting>& providers) {
    std::vector<std::string> origins;
    for (const auto& p : providers) add_once(origins, provider_origin(p.auth_base));
    return origins;
}

}  // namespace versari::manifest
