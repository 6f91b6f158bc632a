#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
    // Why a catalogue file of the right size is not the published one; the page offers its download again.
    std::optional<std::string> damaged;
};

// A catalogue file's problem, nothing when it is the published file (ModelChecks::problem).
using ContentCheck =
    std::function<std::optional<std::string>(const std::filesystem::path&, const KnownModel&)>;

// Complete model files in the folder, in directory order: regular ".bin" files of the catalogue size (or any
// non-empty size for other names). With `check`, a catalogue file's contents too: one that fails is listed
// as damaged. Throws std::runtime_error "Cannot read models dir: {}".
std::vector<ModelFileEntry> list_available_models(const std::filesystem::path& models_dir,
                                                  std::span<const KnownModel> catalogue = KNOWN_MODELS,
                                                  const ContentCheck& check = {});

// The page's records: name, size_bytes and path, and "damaged" (the reason) only for a damaged file.
nlohmann::ordered_json to_json(const std::vector<ModelFileEntry>& entries);

}  // namespace versari::models
