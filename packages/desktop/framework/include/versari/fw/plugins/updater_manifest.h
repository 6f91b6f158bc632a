#pragma once

// The release manifest an update endpoint answers with:
//   {version, notes?, pub_date?, platforms: {"linux-x86_64": {url, signature}}}
// or url and signature at the top level; any further fields (the page's extras) are kept in `raw`.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/error.h"
#include "versari/fw/json.h"

namespace versari::fw::updater {

// A semantic version (major.minor.patch, pre-release, build); build metadata takes no part in ordering.
struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;

    static std::optional<Version> parse(std::string_view text);
    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;  // Base64 of the .minisig file
    Json raw;
};

// A manifest that cannot be used; its text says why (the endpoint is then passed over).
class ManifestError : public Error {
  public:
    using Error::Error;
};

// nullopt when the manifest offers no newer version (or its version is no semantic version).
std::optional<Release> parse_manifest(std::string_view body, std::string_view current_version,
                                      std::string_view platform = "linux-x86_64");

}  // namespace versari::fw::updater
