/*
 * Checks how service and storage provider addresses become origins and how those origins end up in
 * the page's Content-Security-Policy. An address is first parsed and cut down to scheme, host and
 * port, or refused with an exception; the results are then joined into the connect-src list. The
 * strictness matters because a policy is plain text, where a space starts another source and a
 * semicolon another directive. Some tests set environment variables, which the whole process
 * shares, so they unset them again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "manifest/content_policy.h"
#include "manifest/storage_providers.h"

namespace {

// A test name from any text: letters and digits kept, everything else an underscore, the index in front.
template <typename Info>
std::string case_name(const Info& info, const char* text) {
    // The index keeps names unique and gives an empty address a usable one. The first address
    // below becomes c0_http___127_0_0_1_8787.
    std::string name = "c" + std::to_string(info.index) + "_";
    for (const char* c = text; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

using namespace versari::manifest;

TEST(ContentPolicy, TwelveDirectivesInOrderWithTheServiceOrigin) {
    // The whole text is compared, so a changed order fails as well. The service origin is listed
    // beside "https:" because that source does not cover a service reached over plain http.
    EXPECT_EQ(
        ContentPolicy("https://api.versari.test").text(),
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' blob:; "
        "connect-src 'self' https: https://api.versari.test; worker-src 'self' blob:; object-src 'none'; "
        "base-uri 'self'; frame-ancestors 'none'; form-action 'self'");
}

TEST(ContentPolicy, TheStorageProvidersOriginsJoinConnectSourcesOnce) {
    auto providers = default_storage_providers();
    // Sign-in and token addresses now share the service's origin, which must still appear once.
    for (auto& p : providers) {
        p.auth_base = "http://127.0.0.1:8787/providers/" + p.id + "/auth";
        p.token_base = "http://127.0.0.1:8787/providers/" + p.id + "/token";
    }
    providers[2].api_base = "http://127.0.0.1:9000/apis";
    const std::string text =
        ContentPolicy("http://127.0.0.1:8787", provider_connect_origins(providers)).text();
    // The path /apis is gone from the port 9000 entry, and the closing "; worker-src" proves that
    // no further origin follows.
    EXPECT_NE(text.find("connect-src 'self' https: http://127.0.0.1:8787 https://api.dropboxapi.com "
                        "https://graph.microsoft.com http://127.0.0.1:9000; worker-src"),
              std::string::npos)
        << text;
}

TEST(StorageProviders, AddressesThatCouldSmuggleSourcesAreRefused) {
    // Spaces, quotes and semicolons have a meaning of their own in a policy. The other rows have a
    // wrong scheme, a parent path step, a user name or no text.
    for (const char* bad : {"ftp://x.test", "https://x.test/a b", "https://x.test/'self'", "https://x.test;/",
                            "https://x.test/../p", "http://user@x.test", "javascript:alert(1)", ""}) {
        EXPECT_THROW(provider_origin(bad), InvalidProviderAddress) << bad;
    }
    EXPECT_EQ(provider_origin("HTTP://127.0.0.1:8787/providers/google-drive/apis"), "http://127.0.0.1:8787");
    auto providers = default_storage_providers();
    providers[0].api_base = "https://x.test/a b";
    // One bad address is enough to refuse the whole list.
    EXPECT_THROW(validate_storage_providers(providers), InvalidProviderAddress);
}

TEST(StorageProviders, TheEnvironmentSetsEachProvidersAddressesAndClientId) {
    ::setenv("VERSARI_GOOGLE_DRIVE_API_URL", "http://127.0.0.1:8787/providers/google-drive/apis/", 1);
    ::setenv("VERSARI_DROPBOX_CLIENT_ID", "versari-desktop", 1);
    // The variables are read during this call, so they can be unset before anything is checked.
    const auto providers = storage_providers_from_env(default_storage_providers());
    ::unsetenv("VERSARI_GOOGLE_DRIVE_API_URL");
    ::unsetenv("VERSARI_DROPBOX_CLIENT_ID");
    const auto page = storage_providers_page_config(providers);
    // The page gets the full path without its trailing slash, while the policy gets just the
    // origin.
    EXPECT_EQ(page["google-drive"]["apiBase"], "http://127.0.0.1:8787/providers/google-drive/apis");
    EXPECT_EQ(page["google-drive"]["clientId"], "");
    EXPECT_EQ(page["dropbox"]["clientId"], "versari-desktop");
    // Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(
        page["onedrive"].dump(),
        R"({"authBase":"https://login.microsoftonline.com","tokenBase":"https://login.microsoftonline.com",)"
        R"("apiBase":"https://graph.microsoft.com","clientId":""})");
}

TEST(ContentPolicy, HashesGoToScriptSourcesOnly) {
    const std::vector<std::string> hashes{"'sha256-a'", "'sha256-b'"};
    const std::string header = ContentPolicy("http://127.0.0.1:8787").header(hashes);
    // The match runs on into style-src to show it unchanged: browsers ignore 'unsafe-inline' in a
    // directive that also holds a hash.
    EXPECT_NE(header.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-a' 'sha256-b'; style-src 'self' "
                          "'unsafe-inline'; img-src"),
              std::string::npos)
        << header;
}

struct OriginCase {
    const char* address;
    const char* origin;  // nullptr: refused
};

class ServiceOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ServiceOrigin, AcceptsHttpOriginsOnly) {
    const auto& c = GetParam();
    if (c.origin != nullptr) {
        EXPECT_EQ(service_origin(c.address), c.origin);
    } else {
        // The exception is caught by hand because its message, which repeats the address exactly
        // as given, is checked too.
        try {
            service_origin(c.address);
            FAIL() << "accepted " << c.address;
        } catch (const InvalidServiceAddress& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid service address: " + std::string(c.address));
        }
    }
}

// Accepted addresses are normalised: letters become lower case, a lone trailing slash goes and
// port 08787 becomes 8787. Port 0 and port 65536, one above the highest, are refused, as is a
// colon with no port after it.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ServiceOrigin,
    ::testing::Values(OriginCase{"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
                      OriginCase{"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
                      OriginCase{"HTTPS://API.Versari.test", "https://api.versari.test"},
                      OriginCase{"http://localhost", "http://localhost"},
                      OriginCase{"http://127.0.0.1:08787", "http://127.0.0.1:8787"},
                      OriginCase{"http://[::1]:8787", "http://[::1]:8787"},
                      OriginCase{"http://x; script-src *", nullptr},
                      OriginCase{"http://x 'unsafe-eval'", nullptr}, OriginCase{"ftp://127.0.0.1", nullptr},
                      OriginCase{"127.0.0.1:8787", nullptr}, OriginCase{"http://", nullptr},
                      OriginCase{"http://127.0.0.1:0", nullptr},
                      OriginCase{"http://127.0.0.1:65536", nullptr}, OriginCase{"http://127.0.0.1:", nullptr},
                      OriginCase{"http://host/api", nullptr}, OriginCase{"http://user@host", nullptr},
                      OriginCase{"http://host?x=1", nullptr}, OriginCase{"http://*", nullptr},
                      OriginCase{"http://.host", nullptr}, OriginCase{"http://[::1", nullptr},
                      OriginCase{"javascript:alert(1)", nullptr}, OriginCase{"", nullptr}),
    [](const auto& info) { return case_name(info, info.param.address); });

TEST(ServiceOrigin, EnvironmentDefaultsToTheLocalService) {
    unsetenv("VERSARI_SERVICE_URL");
    EXPECT_EQ(service_origin_from_environment(), "http://127.0.0.1:8787");
    setenv("VERSARI_SERVICE_URL", "http://127.0.0.1:9999/", 1);
    EXPECT_EQ(service_origin_from_environment(), "http://127.0.0.1:9999");
    // A bad value throws instead of falling back to the default address.
    setenv("VERSARI_SERVICE_URL", "http://x; script-src *", 1);
    EXPECT_THROW(service_origin_from_environment(), InvalidServiceAddress);
    unsetenv("VERSARI_SERVICE_URL");
}

}  // namespace
