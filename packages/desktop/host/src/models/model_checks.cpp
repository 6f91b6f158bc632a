/*
 * Tells whether a catalogue file is the published one, reading its bytes only when no remembered
 * answer fits. Answers are kept per path with the file's stamp and the expected digest, and both
 * public methods load a folder's JSON record on first use and rewrite it after a good answer. The
 * mutex guards both maps, and load_record and save_record rely on their caller holding it.
 */
#include "models/model_checks.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "models/verify.h"

namespace versari::models {
namespace fs = std::filesystem;
namespace {

// Uses stat, which follows links, so the stamp is that of the target. Seconds and nanoseconds
// become one number: 5 s and 20 ns give 5,000,000,020. Anything but a regular file has no stamp.
std::optional<ModelChecks::Stamp> stamp_of(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return ModelChecks::Stamp{
        .size = static_cast<std::uintmax_t>(info.st_size),
        .modified_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec,
        .inode = static_cast<std::uintmax_t>(info.st_ino),
        .device = static_cast<std::uintmax_t>(info.st_dev),
    };
}

}  // namespace

std::optional<std::string> ModelChecks::problem(const fs::path& file, const KnownModel& model,
                                                std::stop_token stop) {
    // Taken before the file is read: if the file changes during the read, the stored stamp no
    // longer matches and the next call reads it again.
    const std::optional<Stamp> stamp = stamp_of(file);
    // Nothing to remember of a file that is not there: the check's own text says what is wrong.
    if (!stamp) return verify_model_checksum(file, model, stop);
    {
        const std::lock_guard lock(mutex_);
        // The lookup creates a false entry for a folder not seen before, which triggers the one
        // load.
        if (!loaded_[file.parent_path()]) load_record(file.parent_path());
        const auto it = known_.find(file);
        // The digest is compared as well as the stamp, so an answer found against another
        // catalogue digest is not reused for an unchanged file.
        if (it != known_.end() && it->second.stamp == *stamp && it->second.sha256 == model.sha256)
            return it->second.problem;
    }
    // Read without the lock: other files' answers need not wait for hundreds of megabytes.
    std::optional<std::string> found = verify_model_checksum(file, model, stop);
    // A stopped check proves nothing about the file, so its result is returned but not remembered.
    if (stop.stop_requested()) return found;
    const std::lock_guard lock(mutex_);
    known_[file] = Known{*stamp, std::string(model.sha256), found};
    // A bad answer stays in memory only; after a restart the file is read again.
    if (!found) save_record(file.parent_path());
    return found;
}

void ModelChecks::verified(const fs::path& file, const KnownModel& model) {
    const std::optional<Stamp> stamp = stamp_of(file);
    if (!stamp) return;
    const std::lock_guard lock(mutex_);
    if (!loaded_[file.parent_path()]) load_record(file.parent_path());
    known_[file] = Known{*stamp, std::string(model.sha256), std::nullopt};
    save_record(file.parent_path());
}

// A record that is missing or unreadable only means reading the files again.
void ModelChecks::load_record(const fs::path& folder) {
    // Set before reading, so a missing or broken record is not tried again on each call.
    loaded_[folder] = true;
    std::ifstream in(folder / kCheckedModelsFile, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below.
    const nlohmann::json record = nlohmann::json::parse(text.str(), nullptr, false);
    if (!record.is_object() || !record.contains("files") || !record["files"].is_object()) return;
    for (const auto& [name, entry] : record["files"].items()) {
        // A name with a slash would make a key outside this folder, so it is skipped.
        if (!entry.is_object() || name.empty() || name.find('/') != std::string::npos) continue;
        const auto number = [&entry](const char* key) -> std::optional<std::uintmax_t> {
            const auto it = entry.find(key);
            if (it == entry.end() || !it->is_number_unsigned()) return std::nullopt;
            return it->get<std::uintmax_t>();
        };
        const auto sha = entry.find("sha256");
        const auto size = number("size");
        const auto modified = entry.find("modified_ns");
        const auto inode = number("inode");
        const auto device = number("device");
        // One missing or mistyped field drops that entry alone. The time may be negative, for a
        // date before 1970; the other numbers must be unsigned.
        if (sha == entry.end() || !sha->is_string() || !size || modified == entry.end() ||
            !modified->is_number_integer() || !inode || !device)
            continue;
        known_[folder / name] =
            Known{Stamp{*size, modified->get<long long>(), *inode, *device}, sha->get<std::string>(), {}};
    }
}

// Written whole beside the record and renamed over it, so a crash leaves the old record or the new one.
void ModelChecks::save_record(const fs::path& folder) {
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [file, known] : known_) {
        // The map holds files of every folder used so far, so the others are filtered out along
        // with bad answers.
        if (file.parent_path() != folder || known.problem) continue;
        files[file.filename().string()] = {{"size", known.stamp.size},
                                           {"modified_ns", known.stamp.modified_ns},
                                           {"inode", known.stamp.inode},
                                           {"device", known.stamp.device},
                                           {"sha256", known.sha256}};
    }
    const fs::path target = folder / kCheckedModelsFile;
    const fs::path temporary = folder / (std::string(kCheckedModelsFile) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << nlohmann::json{{"files", files}}.dump();
        // Flushing brings out a write error, such as a full disk, before the rename can replace
        // the old record with a cut-off one.
        if (!out.flush()) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return;
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) fs::remove(temporary, error);
}

}  // namespace versari::models
