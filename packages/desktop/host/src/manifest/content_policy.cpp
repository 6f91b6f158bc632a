/*
 * Checks the configured service address and builds the page's content policy around it.
 * service_origin accepts only a scheme, a host and an optional port, and rebuilds the origin from
 * those parts instead of passing the input through. The constructor puts that origin and the other
 * allowed ones into the connect-src directive, and header joins the directives into one line,
 * adding script hashes for a given page. The constructor and header do no checking, so their
 * inputs must already be valid.
 */
#include "manifest/content_policy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace versari::manifest {
namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lowercase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool is_host_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; }

// Leaves no room for spaces, semicolons, quotes, slashes or "@", which could end a source or start
// another in the policy. A bracketed address gets a character check only, not a full IPv6 parse.
bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
    }
    if (host.front() == '.' || host.front() == '-' || host.back() == '-') return false;
    if (host.find("..") != std::string_view::npos) return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) { return is_host_char(c); });
}

bool valid_port(std::string_view port) {
    // At most five digits keeps the value well within the range of atoi; "0" and "65536" pass this
    // test and fail the range check below.
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    const int value = std::atoi(std::string(port).c_str());
    return value >= 1 && value <= 65535;
}

}  // namespace

std::string service_origin(std::string_view address) {
    const std::string text = lowercase(address);
    std::string_view rest = text;
    std::string scheme;
    if (rest.starts_with("http://")) {
        scheme = "http";
    } else if (rest.starts_with("https://")) {
        scheme = "https";
    } else {
        throw InvalidServiceAddress(address);
    }
    rest.remove_prefix(scheme.size() + 3);
    if (rest.ends_with('/')) rest.remove_suffix(1);

    std::string_view host = rest;
    std::string_view port;
    // An IPv6 address holds colons itself, so the port is looked for only after the bracket:
    // "[::1]:8787" splits into "[::1]" and "8787". Elsewhere the first colon starts the port.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) throw InvalidServiceAddress(address);
        host = rest.substr(0, close + 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw InvalidServiceAddress(address);
            port = after.substr(1);
            if (!valid_port(port)) throw InvalidServiceAddress(address);
        }
    } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!valid_port(port)) throw InvalidServiceAddress(address);
    }
    if (!valid_host(host)) throw InvalidServiceAddress(address);
    // The port as a number: "08787" and "8787" name the same origin.
    return scheme + "://" + std::string(host) +
           (port.empty() ? "" : ":" + std::to_string(std::atoi(std::string(port).c_str())));
}

std::string service_origin_from_environment() {
    const char* value = std::getenv("VERSARI_SERVICE_URL");
    return service_origin(value != nullptr && *value != '\0' ? value : kDefaultServiceAddress);
}

namespace {
// "https:" already admits every HTTPS address, so the listed origins matter most for plain HTTP
// ones. An origin equal to the service's is not written twice.
std::string connect_sources(std::string_view service_origin, const std::vector<std::string>& other_origins) {
    std::string sources = "'self' https: " + std::string(service_origin);
    for (const auto& origin : other_origins) {
        if (origin != service_origin) sources += " " + origin;
    }
    return sources;
}
}  // namespace

ContentPolicy::ContentPolicy(std::string_view service_origin, const std::vector<std::string>& other_origins)
    : directives_{
          {"default-src", "'self'"},
          {"script-src", "'self' 'wasm-unsafe-eval'"},
          {"style-src", "'self' 'unsafe-inline'"},
          {"img-src", "'self' data: blob:"},
          {"font-src", "'self' data:"},
          {"media-src", "'self' blob:"},
          {"connect-src", connect_sources(service_origin, other_origins)},
          {"worker-src", "'self' blob:"},
          {"object-src", "'none'"},
          {"base-uri", "'self'"},
          {"frame-ancestors", "'none'"},
          {"form-action", "'self'"},
      } {}

std::string ContentPolicy::header(std::span<const std::string> script_hashes) const {
    std::string out;
    for (const auto& [name, sources] : directives_) {
        if (!out.empty()) out += "; ";
        out += name + " " + sources;
        // script-src has no 'unsafe-inline', so an inline script runs only if its hash is listed.
        // Each hash is written as given and must already carry its single quotes.
        if (name == "script-src") {
            for (const auto& hash : script_hashes) out += " " + hash;
        }
    }
    return out;
}

}  // namespace versari::manifest
