#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "models/catalogue.h"

namespace versari::models {

// The record of catalogue files whose bytes were read and found to be the published ones.
inline constexpr std::string_view kCheckedModelsFile = "checked-models.json";

// Which catalogue files in the model folder are the published ones. A file's digest is read once and the
// answer kept while the file keeps its size, modification time and inode: good answers also on disk in the
// folder's record, so that a start does not read hundreds of megabytes again before the first dictation.
class ModelChecks {
  public:
    // Nothing when the file is the published one, else why not (verify_model_checksum's text). Reads the
    // whole file only when its stamp is not known. Blocks: run it on the blocking pool.
    std::optional<std::string> problem(const std::filesystem::path& file, const KnownModel& model,
                                       std::stop_token stop = {});

    // A file that has just been verified (a finished download), so that it is not read again.
    void verified(const std::filesystem::path& file, const KnownModel& model);

    // What identifies one version of a file on this machine.
    struct Stamp {
        std::uintmax_t size = 0;
        long long modified_ns = 0;
        std::uintmax_t inode = 0;
        std::uintmax_t device = 0;
        bool operator==(const Stamp&) const = default;
    };

  private:
    struct Known {
        Stamp stamp;
        std::string sha256;
        std::optional<std::string> problem;
    };
    void load_record(const std::filesystem::path& folder);
    void save_record(const std::filesystem::path& folder);

    std::mutex mutex_;
    std::map<std::filesystem::path, Known> known_;
    std::map<std::filesystem::path, bool> loaded_;
};

}  // namespace versari::models
