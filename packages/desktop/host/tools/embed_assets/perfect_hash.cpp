/*
 * Places n keys into exactly n slots with no collision, so the layout has no gaps. Each seed gets
 * one attempt: keys are hashed, grouped into buckets, and each bucket searches for a displacement
 * pair that sends its keys to free slots. The first seed that places every bucket wins.
 */
#include "perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "manifest/asset_table.h"

namespace versari::embed {
namespace {

constexpr std::size_t kKeysPerBucket = 4;

bool try_seed(const std::vector<std::string>& keys, std::uint64_t seed, PerfectHash& out) {
    const std::size_t n = keys.size();
    // Rounds up, so 5 keys give (5 + 3) / 4 = 2 buckets.
    const std::size_t buckets = (n + kKeysPerBucket - 1) / kKeysPerBucket;
    std::vector<manifest::AssetKeyHash> hashes;
    hashes.reserve(n);
    for (const auto& key : keys) hashes.push_back(manifest::asset_key_hash(seed, key));

    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) members[hashes[i].g % buckets].push_back(i);
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    // Largest buckets go first, while most slots are free; the stable sort keeps ties in index
    // order, so the output is reproducible.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    std::vector<bool> taken(n, false);
    // Resets every field, so nothing from a failed seed survives into the next attempt.
    out.seed = seed;
    out.displacements.assign(buckets * 2, 0);
    out.slot_of.assign(n, 0);
    std::vector<std::size_t> slots;
    for (const std::size_t bucket : order) {
        const auto& keys_here = members[bucket];
        if (keys_here.empty()) continue;
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                slots.clear();
                bool ok = true;
                for (const std::size_t k : keys_here) {
                    const std::size_t slot = manifest::asset_slot(hashes[k], d1, d2, n);
                    // `taken` covers earlier buckets only; searching `slots` catches two keys of
                    // this bucket landing together.
                    if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                        ok = false;
                        break;
                    }
                    slots.push_back(slot);
                }
                if (!ok) continue;
                for (std::size_t j = 0; j < keys_here.size(); ++j) {
                    taken[slots[j]] = true;
                    out.slot_of[keys_here[j]] = slots[j];
                }
                out.displacements[bucket * 2] = d1;
                out.displacements[bucket * 2 + 1] = d2;
                placed = true;
            }
        }
        // Up to n * n pairs were tried for this bucket; only a new seed can help.
        if (!placed) return false;
    }
    return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
    PerfectHash out;
    if (keys.empty()) return out;
    // A fixed seed sequence keeps the output the same for the same files.
    for (std::uint64_t seed = 1; seed < 10'000; ++seed) {
        if (try_seed(keys, seed, out)) return out;
    }
    throw std::runtime_error("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace versari::embed
