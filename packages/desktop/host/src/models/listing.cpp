/*
 * Scans the model folder and lists the files that can be used, then turns that list into JSON for
 * the page. Each entry passes the cheap tests first (extension, file kind, link target, size), and
 * only then the optional content check, which may read the whole file. A folder that cannot be
 * opened throws, while an entry that cannot be examined is left out.
 */
#include "models/listing.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "models/catalogue.h"
#include "models/model_folder.h"
#include "models/text.h"

namespace versari::models {
namespace fs = std::filesystem;

std::vector<ModelFileEntry> list_available_models(const fs::path& models_dir,
                                                  std::span<const KnownModel> catalogue,
                                                  const ContentCheck& check) {
    std::error_code error;
    fs::directory_iterator it(models_dir, error);
    if (error) throw std::runtime_error("Cannot read models dir: " + error.message());

    std::vector<ModelFileEntry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        // An error while advancing ends the scan but keeps the entries found so far.
        if (error) break;
        const fs::directory_entry& entry = *it;
        const std::string file_name = entry.path().filename().string();
        const std::size_t dot = file_name.rfind('.');
        // Only the text after the last dot counts: "a.bin.part" gives "part" and is dropped, and a
        // bare ".bin" has its dot at 0 and is dropped too.
        if (dot == std::string::npos || dot == 0 || file_name.substr(dot + 1) != "bin") continue;
        // Only regular files: a folder named like a model must not be offered.
        std::error_code entry_error;
        if (!entry.is_regular_file(entry_error) || entry_error) continue;
        // A link that leads out of the folder is no model here: the engine would refuse to open it.
        if (entry.is_symlink(entry_error) && !inside_model_folder(entry.path(), models_dir)) continue;
        const std::uintmax_t size = entry.file_size(entry_error);
        if (entry_error) continue;
        // A name that fails the text check is judged and listed as an empty one; the path is
        // converted lossily instead.
        const std::string name = is_valid_text(file_name) ? file_name : std::string();
        if (!is_complete_model_file(name, size, catalogue)) continue;
        ModelFileEntry listed{
            name, static_cast<std::uint64_t>(size), to_text_lossy(entry.path().string()), {}};
        if (check) {
            // Only a catalogue name has a published digest to compare with, so other files are
            // listed without a content check.
            const auto known = std::ranges::find(catalogue, file_name, &KnownModel::file_name);
            if (known != catalogue.end()) listed.damaged = check(entry.path(), *known);
        }
        entries.push_back(std::move(listed));
    }
    return entries;
}

nlohmann::ordered_json to_json(const std::vector<ModelFileEntry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ModelFileEntry& entry : entries) {
        nlohmann::ordered_json record = {
            {"name", entry.name}, {"size_bytes", entry.size_bytes}, {"path", entry.path}};
        if (entry.damaged) record["damaged"] = to_text_lossy(*entry.damaged);
        list.push_back(std::move(record));
    }
    return list;
}

}  // namespace versari::models
