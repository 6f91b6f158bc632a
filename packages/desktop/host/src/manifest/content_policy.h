#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace versari::manifest {

// The service the page talks to, unless VERSARI_SERVICE_URL says otherwise.
inline constexpr std::string_view kDefaultServiceAddress = "http://127.0.0.1:8787";

struct InvalidServiceAddress : std::runtime_error {
    explicit InvalidServiceAddress(std::string_view address)
        : std::runtime_error("Invalid service address: " + std::string(address)) {}
};

// The origin ("http://127.0.0.1:8787") of a configured service address: "http" or "https", a host name, IPv4
// or bracketed IPv6 address, an optional port and at most a trailing "/". Anything else, which could smuggle
// sources into the content policy, throws `InvalidServiceAddress`.
std::string service_origin(std::string_view address);

// The setting as the environment gives it: unset or empty means the default address.
std::string service_origin_from_environment();

// The page's content policy: twelve directives in a fixed order.
class ContentPolicy {
  public:
    // `other_origins` (validated origins) join the service's in "connect-src".
    explicit ContentPolicy(std::string_view service_origin,
                           const std::vector<std::string>& other_origins = {});

    // The policy as configured, directives joined by "; ".
    std::string text() const { return header({}); }

    // The "Content-Security-Policy" value of an HTML page: the script hashes are added to "script-src" only;
    // "style-src" is never touched, so its 'unsafe-inline' stays in force.
    std::string header(std::span<const std::string> script_hashes) const;

  private:
    std::vector<std::pair<std::string, std::string>> directives_;
};

}  // namespace versari::manifest
