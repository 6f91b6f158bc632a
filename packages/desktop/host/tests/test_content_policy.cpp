#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "manifest/content_policy.h"

namespace {

// A test name from any text: letters and digits kept, everything else an underscore, the index in front.
template <typename Info>
std::string case_name(const Info& info, const char* text) {
    std::string name = "c" + std::to_string(info.index) + "_";
    for (const char* c = text; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

using namespace versari::manifest;

TEST(ContentPolicy, TwelveDirectivesInOrderWithTheServiceOrigin) {
    EXPECT_EQ(
        ContentPolicy("https://api.versari.test").text(),
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' blob:; "
        "connect-src 'self' https: https://api.versari.test; worker-src 'self' blob:; object-src 'none'; "
        "base-uri 'self'; frame-ancestors 'none'; form-action 'self'");
}

TEST(ContentPolicy, HashesGoToScriptSourcesOnly) {
    const std::vector<std::string> hashes{"'sha256-a'", "'sha256-b'"};
    const std::string header = ContentPolicy("http://127.0.0.1:8787").header(hashes);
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
        try {
            service_origin(c.address);
            FAIL() << "accepted " << c.address;
        } catch (const InvalidServiceAddress& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid service address: " + std::string(c.address));
        }
    }
}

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
    setenv("VERSARI_SERVICE_URL", "http://x; script-src *", 1);
    EXPECT_THROW(service_origin_from_environment(), InvalidServiceAddress);
    unsetenv("VERSARI_SERVICE_URL");
}

}  // namespace
