#pragma once

// The app's own scheme: pages are served from versari://localhost/<path>. The scheme is registered as secure
// and CORS-enabled; every response comes from an `AssetResolver`, so no page file is read from disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace versari::fw {

inline constexpr std::string_view kAppScheme = "versari";
inline constexpr std::string_view kAppOrigin = "versari://localhost";

struct Asset {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;  // empty: guessed from the resolved path by `guess_mime_type`
    std::string path;       // the key that was served (after fallbacks), used for the guess
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Content-Security-Policy", "..."}
};

class AssetResolver {
  public:
    virtual ~AssetResolver() = default;

    // `path` is the request's path exactly as the web view sent it (leading "/", possibly percent-encoded,
    // possibly with a trailing "/"; without query or fragment). nullopt -> 404 for that request only.
    // Called on the main thread; must not block for long.
    virtual std::optional<Asset> resolve(std::string_view path) const = 0;
};

// MIME type by file extension: "text/html; charset=utf-8", "text/javascript" (.js/.mjs), "text/css",
// "application/wasm", "image/png", "audio/wav", ...; "application/octet-stream" when unknown.
std::string guess_mime_type(std::string_view path);

// True when `url` is on the app's own origin (scheme "versari", host exactly "localhost", no port or user).
bool is_app_url(std::string_view url);

}  // namespace versari::fw
