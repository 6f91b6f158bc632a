#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/catalogue.h"

namespace versari::models {

// Where models are downloaded from and what they must be: the base address, the revision and the
// catalogue. The program's own is fixed; test builds may point it at a loopback server with a catalogue of
// small files.
class ModelRepository {
  public:
    struct Entry {
        std::string file_name;
        std::string sha256;
        std::uint64_t size_bytes = 0;
    };

    // The public repository at the pinned revision, with KNOWN_MODELS.
    ModelRepository();
    // Throws std::runtime_error when the base is not https (or http to 127.0.0.1 / localhost), the revision
    // is empty or an entry is no plain model name, size and 64 lower-case hexadecimal digits.
    ModelRepository(std::string base, std::string revision, const std::vector<Entry>& catalogue);
    ModelRepository(const ModelRepository&) = delete;
    ModelRepository& operator=(const ModelRepository&) = delete;

    std::span<const KnownModel> catalogue() const { return models_; }
    // The entry named exactly `name`; throws "'{}' is not a model this app can download".
    const KnownModel& find(std::string_view name) const;
    std::string download_url(const KnownModel& model) const;
    // Plain http is allowed only towards a loopback base (test builds).
    bool plain_http_allowed() const { return plain_http_; }

  private:
    std::string base_;
    std::string revision_;
    std::deque<std::string> texts_;  // what the entries' views point into
    std::vector<KnownModel> models_;
    bool plain_http_ = false;
};

// The repository the host uses. In test builds (-DVERSARI_AUTOMATION=ON) VERSARI_TEST_MODEL_BASE,
// VERSARI_TEST_MODEL_REVISION and VERSARI_TEST_MODEL_CATALOGUE ("name:size:sha256" entries joined by ",")
// replace the base, the revision and the catalogue; an unusable value is reported on standard error and the
// program's own repository is used.
std::shared_ptr<const ModelRepository> repository_from_env(
    const std::function<std::optional<std::string>(const char*)>& getenv);

}  // namespace versari::models
