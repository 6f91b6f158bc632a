/*
 * Looks up files in the generated table and decodes them on request. find does the hashing and is
 * shared by get, contains and script_hashes; get then decompresses the entry's part of the blob.
 * The table is only read, and the object holds just a pointer to it, so the table must outlive it.
 */
#include "manifest/embedded_assets.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace versari::manifest {

const AssetEntry* EmbeddedAssets::find(std::string_view path) const {
    const auto& slots = table_->slots;
    if (slots.empty()) return nullptr;
    const AssetKeyHash h = asset_key_hash(table_->seed, path);
    const std::size_t pairs = table_->displacements.size() / 2;
    // With ten displacements there are five pairs, so g = 13 picks bucket 3 and the values at 6
    // and 7. A table with slots needs at least one pair.
    const std::size_t bucket = h.g % pairs;
    const std::size_t slot =
        asset_slot(h, table_->displacements[bucket * 2], table_->displacements[bucket * 2 + 1], slots.size());
    const AssetEntry& entry = slots[slot];
    // An unknown path also hashes to some slot, so only this comparison tells a hit from a miss.
    return entry.key == path ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
    const AssetEntry* entry = find(path);
    if (entry == nullptr) return std::nullopt;
    std::vector<std::uint8_t> bytes(entry->size);
    // Passed in as the buffer's capacity and set by the decoder to the bytes written.
    std::size_t decoded = bytes.size();
    const auto result =
        BrotliDecoderDecompress(entry->compressed_size, table_->blob + entry->offset, &decoded, bytes.data());
    // The streams were written by our own generator; a mismatch means a broken build, not bad input.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) {
        throw std::runtime_error("Cannot decode the embedded file " + std::string(path));
    }
    return bytes;
}

std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view page) const {
    std::vector<std::string> hashes(table_->global_script_hashes.begin(), table_->global_script_hashes.end());
    if (const AssetEntry* entry = find(page)) {
        const auto own = table_->page_script_hashes.subspan(entry->hashes_begin, entry->hashes_count);
        hashes.insert(hashes.end(), own.begin(), own.end());
    }
    return hashes;
}

std::vector<std::string_view> EmbeddedAssets::keys() const {
    std::vector<std::string_view> keys;
    for (const auto& entry : table_->slots) keys.push_back(entry.key);
    return keys;
}

}  // namespace versari::manifest
