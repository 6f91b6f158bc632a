/*
 * Holds the address, revision and catalogue that model downloads use. The default constructor
 * takes the built-in values; the other checks each given value and throws on the first bad one, so
 * find and download_url can work without checks of their own. In automation builds
 * repository_from_env can replace the built-in values from environment variables, and it falls
 * back to them when the settings are invalid.
 */
#include "models/repository.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace versari::models {
namespace {

// Upper-case hex digits are refused too, so a digest has one spelling only.
bool is_digest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_loopback_http(std::string_view base) {
    for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        if (!base.starts_with(host)) continue;
        const std::string_view rest = base.substr(host.size());
        if (rest.empty() || rest.front() == '/' || rest.front() == ':') return true;
    }
    return false;
}

// Splits at commas, then at the first two colons: "a.bin:12:ab,b.bin:7:cd" gives two entries of 12
// and 7 bytes. Empty text gives no entries, and one trailing comma is accepted. Names and digests
// are not checked here but in the ModelRepository constructor.
std::vector<ModelRepository::Entry> parse_catalogue(std::string_view text) {
    std::vector<ModelRepository::Entry> entries;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t first = item.find(':');
        // Without a first colon the search is skipped, since npos + 1 wraps to 0 and would start
        // over at the beginning.
        const std::size_t second = first == std::string_view::npos ? first : item.find(':', first + 1);
        if (second == std::string_view::npos) throw std::runtime_error("not name:size:sha256");
        ModelRepository::Entry entry;
        entry.file_name = std::string(item.substr(0, first));
        const std::string_view size = item.substr(first + 1, second - first - 1);
        const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), entry.size_bytes);
        // from_chars stops at the first character that is no digit, so the end is compared too:
        // "12x" is refused rather than read as 12.
        if (error != std::errc() || end != size.data() + size.size()) throw std::runtime_error("bad size");
        entry.sha256 = std::string(item.substr(second + 1));
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

ModelRepository::ModelRepository()
    : base_(MODEL_REPOSITORY_BASE),
      revision_(MODEL_REVISION),
      models_(KNOWN_MODELS.begin(), KNOWN_MODELS.end()) {}

ModelRepository::ModelRepository(std::string base, std::string revision, const std::vector<Entry>& catalogue)
    : base_(std::move(base)), revision_(std::move(revision)) {
    plain_http_ = is_loopback_http(base_);
    if (!base_.starts_with("https://") && !plain_http_)
        throw std::runtime_error("the model base must be an https address (or http to loopback)");
    // download_url appends directly to the base, so it must end in a slash.
    if (!base_.ends_with('/')) base_ += '/';
    // Any of these characters would split the path or end it early, where download_url puts the
    // revision between two slashes.
    if (revision_.empty() || revision_.find_first_of("/?#") != std::string::npos)
        throw std::runtime_error("the model revision must be one path segment");
    for (const Entry& entry : catalogue) {
        try {
            validate_model_file_name(entry.file_name);
        } catch (const std::exception&) {
            throw std::runtime_error("'" + entry.file_name + "' is no model file name");
        }
        if (!is_digest(entry.sha256))
            throw std::runtime_error("the digest of " + entry.file_name + " is no SHA-256");
        // The model is built from these stored copies, not from `entry`, which belongs to the
        // caller.
        const std::string& name = texts_.emplace_back(entry.file_name);
        const std::string& digest = texts_.emplace_back(entry.sha256);
        models_.push_back({name, digest, entry.size_bytes});
    }
}

// Matches the exact name. The reference points into this repository's own list, so it must not
// outlive the repository.
const KnownModel& ModelRepository::find(std::string_view name) const {
    for (const KnownModel& model : models_) {
        if (model.file_name == name) return model;
    }
    throw std::runtime_error(not_downloadable_text(name));
}

std::string ModelRepository::download_url(const KnownModel& model) const {
    return base_ + "whisper.cpp/resolve/" + revision_ + "/" + std::string(model.file_name);
}

std::shared_ptr<const ModelRepository> repository_from_env(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
#ifdef VERSARI_AUTOMATION
    const std::optional<std::string> base = getenv("VERSARI_TEST_MODEL_BASE");
    const std::optional<std::string> revision = getenv("VERSARI_TEST_MODEL_REVISION");
    const std::optional<std::string> catalogue = getenv("VERSARI_TEST_MODEL_CATALOGUE");
    // One variable is enough; those not set keep their built-in values.
    if (base || revision || catalogue) {
        try {
            std::vector<ModelRepository::Entry> entries;
            if (catalogue) {
                entries = parse_catalogue(*catalogue);
            } else {
                // The built-in catalogue is copied into entries so that it can go through the same
                // checking constructor with another base or revision.
                for (const KnownModel& m : KNOWN_MODELS)
                    entries.push_back({std::string(m.file_name), std::string(m.sha256), m.size_bytes});
            }
            return std::make_shared<const ModelRepository>(base.value_or(std::string(MODEL_REPOSITORY_BASE)),
                                                           revision.value_or(std::string(MODEL_REVISION)),
                                                           entries);
        } catch (const std::exception& e) {
            // A bad setting is only reported; control then falls through to the built-in
            // repository below.
            std::fprintf(stderr, "Test model repository setting ignored: %s\n", e.what());
        }
    }
#else
    (void)getenv;
#endif
    return std::make_shared<const ModelRepository>();
}

}  // namespace versari::models
