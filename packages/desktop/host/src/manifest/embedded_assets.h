#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/asset_table.h"

namespace versari::manifest {

// The page's files compiled into the executable. Read-only and safe to share between threads; every `get`
// decodes into a buffer of its own.
class EmbeddedAssets {
  public:
    explicit EmbeddedAssets(const AssetTable& table) : table_(&table) {}

    // The decoded bytes of the file at `path` ("/index.html"), or nothing when no file has exactly that key.
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != nullptr; }

    // The hashes every page allows, then those of `page`'s own inline scripts (none for other keys).
    std::vector<std::string> script_hashes(std::string_view page) const;

    std::vector<std::string_view> keys() const;

  private:
    const AssetEntry* find(std::string_view path) const;

    const AssetTable* table_;
};

// The built page of this executable (packages/desktop/dist at build time).
const AssetTable& desktop_dist_assets();

}  // namespace versari::manifest
