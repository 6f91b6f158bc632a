#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace versari::embed {

// A hash-and-displace layout of a key set: `slot_of[i]` is where key i lives, found at run time with
// `asset_key_hash(seed, key)` and the displacement pair of its bucket.
struct PerfectHash {
    std::uint64_t seed = 0;
    std::vector<std::uint32_t> displacements;  // pairs (d1, d2)
    std::vector<std::size_t> slot_of;
};

// Keys must be distinct. An empty set gives an empty layout.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace versari::embed
