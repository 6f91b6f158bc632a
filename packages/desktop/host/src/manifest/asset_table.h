#pragma once

// The shape of a generated embedded-files table. The generator (tools/embed_assets) writes one constant of
// this type per page folder; `EmbeddedAssets` reads it. Both sides hash keys with `asset_key_hash`, so a
// lookup is one hash, one displacement and one comparison.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace versari::manifest {

struct AssetEntry {
    std::string_view key;  // "/assets/index-x.js"; empty for an unused slot
    std::uint64_t offset;  // start of the brotli stream in the blob
    std::uint64_t compressed_size;
    std::uint64_t size;          // decoded size
    std::uint32_t hashes_begin;  // this page's inline-script hashes in `AssetTable::page_script_hashes`
    std::uint32_t hashes_count;
};

struct AssetTable {
    std::uint64_t seed;
    std::span<const std::uint32_t> displacements;  // pairs (d1, d2), one per bucket
    std::span<const AssetEntry> slots;
    const unsigned char* blob;
    std::span<const std::string_view> global_script_hashes;
    std::span<const std::string_view> page_script_hashes;
};

struct AssetKeyHash {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

namespace detail {
constexpr std::uint64_t fmix64(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}
}  // namespace detail

// Seeded FNV-1a with a strong finaliser; 96 useful bits for the hash-and-displace scheme.
constexpr AssetKeyHash asset_key_hash(std::uint64_t seed, std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ detail::fmix64(seed);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    const std::uint64_t a = detail::fmix64(h);
    const std::uint64_t b = detail::fmix64(a ^ 0x9e3779b97f4a7c15ULL);
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
            static_cast<std::uint32_t>(b)};
}

constexpr std::size_t asset_slot(const AssetKeyHash& h, std::uint32_t d1, std::uint32_t d2,
                                 std::size_t slots) {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(d1 * h.f1 + d2 + h.f2) % slots);
}

}  // namespace versari::manifest
