#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/content_policy.h"
#include "manifest/embedded_assets.h"
#include "versari/fw/scheme.h"

namespace versari::manifest {

// The content type a file is served with, by its extension.
std::string_view mime_type(std::string_view path);

// The table key a request path names: one trailing "/" dropped, percent-decoded (bytes that are not UTF-8
// become U+FFFD), one leading "/" dropped, and the empty path taken as "index.html"; returned with its "/".
std::string request_key(std::string_view path);

struct ServedAsset {
    std::string key;                                     // the file that answered, after the fallbacks
    std::string mime;                                    // Content-Type
    std::optional<std::string> content_security_policy;  // HTML only
    std::vector<std::uint8_t> body;
};

// Maps requests of the web view to embedded files. Only the host "localhost" is served; every unknown path of
// the single-page interface falls back to the start page. The disk is never read.
class EmbeddedAssetResolver final : public fw::AssetResolver {
  public:
    EmbeddedAssetResolver(EmbeddedAssets assets, ContentPolicy policy)
        : assets_(assets), policy_(std::move(policy)) {}

    // Nothing means "not found" (404): another host, or a table without even a start page.
    std::optional<ServedAsset> serve(std::string_view host, std::string_view path) const;

    // The framework's scheme handler, which has already refused every host but "localhost".
    std::optional<fw::Asset> resolve(std::string_view path) const override;

  private:
    EmbeddedAssets assets_;
    ContentPolicy policy_;
};

}  // namespace versari::manifest
