/*
 * Builds download addresses and partial-file paths for models, and decides which names and sizes
 * are acceptable. Downloading needs an exact catalogue name, while file-name validation also
 * admits plain ".bin" names outside the catalogue.
 */
#include "models/catalogue.h"

#include <stdexcept>

#include "versari/fw/error.h"

namespace versari::models {

std::string model_download_url(const KnownModel& model, std::string_view base) {
    // The base must end in a slash, as none is inserted.
    std::string url(base);
    url += "whisper.cpp/resolve/";
    url += MODEL_REVISION;
    url += '/';
    url += model.file_name;
    return url;
}

// The reference points into the constant table, so it stays valid after the call.
const KnownModel& find_known_model(std::string_view name) {
    for (const KnownModel& model : KNOWN_MODELS) {
        if (model.file_name == name) return model;
    }
    throw std::runtime_error(not_downloadable_text(name));
}

std::string not_downloadable_text(std::string_view name) {
    return "'" + fw::page_value(name) + "' is not a model this app can download";
}

std::string partial_file_path(std::string_view target) { return std::string(target) + ".part"; }

// The explicit length 4 keeps the NUL in the searched set. ".bin" is long enough but fails on its
// leading dot.
std::string validate_model_file_name(std::string_view name) {
    // A NUL would cut the name short at the system call, so the file opened would not be the one checked.
    const bool valid = name.size() >= 4 && name.ends_with(".bin") &&
                       name.find_first_of(std::string_view("/:\\\0", 4)) == std::string_view::npos &&
                       !name.starts_with('.');
    if (!valid) throw std::runtime_error("'" + fw::page_value(name) + "' is not a model file name");
    return std::string(name);
}

bool is_complete_model_file(std::string_view name, std::uint64_t size,
                            std::span<const KnownModel> catalogue) {
    for (const KnownModel& model : catalogue) {
        // Only the size is compared, not the digest: ggml-tiny.en.bin one byte short of 77'704'715
        // is incomplete.
        if (model.file_name == name) return size == model.size_bytes;
    }
    return size > 0;
}

}  // namespace versari::models
