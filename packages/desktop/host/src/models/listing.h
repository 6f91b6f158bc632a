#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/catalogue.h"

namespace versari::models {

// One usable model file, as the page sees it.
struct ModelFileEntry {
    std::string name;
    std::uint64_t size_bytes = 0;
    std::string path;
};

// Complete model files in the folder, in directory order: regular ".bin" files of the catalogue size (or any
// non-empty size for other names). Throws std::runtime_error "Cannot read models dir: {}".
std::vector<ModelFileEntry> list_available_models(const std::filesystem::path& models_dir,
                                                  std::span<const KnownModel> catalogue = KNOWN_MODELS);

nlohmann::ordered_json to_json(const std::vector<ModelFileEntry>& entries);

}  // namespace versari::models
