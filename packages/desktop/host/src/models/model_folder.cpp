#include "models/model_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "models/catalogue.h"
#include "models/text.h"

namespace versari::models {
namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& path) {
    // Follows links: a broken link does not count, a folder does.
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

// Whether `file` names an entry of `folder` itself, whatever is there: a name in the folder may be told
// missing, a path elsewhere never is, so the page cannot learn what exists on the machine.
bool names_entry_of(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path real_folder = fs::canonical(folder, error);
    if (error) return false;
    const fs::path parent = fs::weakly_canonical(file, error).parent_path();
    return !error && parent == real_folder;
}

}  // namespace

bool inside_model_folder(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path real_file = fs::canonical(file, error);
    if (error || !fs::is_regular_file(real_file, error)) return false;
    const fs::path real_folder = fs::canonical(folder, error);
    if (error) return false;
    const fs::path parent = real_file.parent_path();
    return parent == real_folder;
}

std::optional<fs::path> resource_dir_for(const char* variable, const fs::path& executable,
                                         const std::optional<fs::path>& installed) {
    if (variable != nullptr && *variable != '\0') return fs::path(variable);
    // The build puts the resources beside the program and an install under its prefix's share folder, so a
    // program run from either place finds its own, whatever the prefix it was configured for.
    if (!executable.empty()) {
        const fs::path dir = executable.parent_path();
        for (const fs::path& candidate : {dir / "resources", dir.parent_path() / "share" / "versari"}) {
            std::error_code error;
            if (fs::is_directory(candidate, error)) return candidate;
        }
    }
    return installed;
}

std::optional<fs::path> resource_dir() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
#ifdef VERSARI_RESOURCE_DIR_DEFAULT
    const std::optional<fs::path> installed = fs::path(VERSARI_RESOURCE_DIR_DEFAULT);
#else
    const std::optional<fs::path> installed;
#endif
    return resource_dir_for(std::getenv("VERSARI_RESOURCE_DIR"), error ? fs::path() : executable, installed);
}

fs::path models_dir(const AppFolders& folders) {
    fs::path data;
    try {
        data = folders.app_data_dir();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Could not resolve app data dir: ") + e.what());
    }
    const fs::path dir = data / "models";
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) throw std::runtime_error("Could not create models dir: " + error.message());
    return dir;
}

fs::path resolve_model_path(const AppFolders& folders, const ModelRequest& request) {
    if (request.model_path) {
        const fs::path given(*request.model_path);
        fs::path dir;
        try {
            dir = folders.app_data_dir() / "models";
        } catch (const std::exception&) {
        }
        if (!dir.empty() && !path_exists(given) && names_entry_of(given, dir))
            throw std::runtime_error("Provided model path does not exist: " + *request.model_path);
        if (dir.empty() || !inside_model_folder(given, dir)) {
            throw std::runtime_error("Provided model path is not a model file: " + *request.model_path);
        }
        return given;
    }

    const std::string size = request.model_size.value_or("small");
    const std::string first_name = validate_model_file_name("ggml-" + size + ".bin");
    const std::string twin_name =
        validate_model_file_name(size.ends_with(".en") ? "ggml-" + size.substr(0, size.size() - 3) + ".bin"
                                                       : "ggml-" + size + ".en.bin");

    fs::path dir;
    try {
        dir = folders.app_data_dir() / "models";
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Cannot resolve app data dir: ") + e.what());
    }
    // A name in the folder is held to the rule of a given path: a link leading out of the folder, or a
    // folder of that name, is no model file here.
    const fs::path first = dir / first_name;
    if (inside_model_folder(first, dir)) return first;
    const fs::path twin = dir / twin_name;
    if (inside_model_folder(twin, dir)) return twin;

    const std::vector<std::string> available = list_model_files(dir);
    if (available.empty()) {
        throw std::runtime_error("No whisper models found in " + dir.string() +
                                 ". Please download a model via Settings → Recording & Audio.");
    }
    std::string joined;
    for (const std::string& name : available) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    throw std::runtime_error("Model file not found: " + first.string() + " (also tried " + twin.string() +
                             "). Available models: " + joined +
                             ". Please download the correct model via Settings → Recording & Audio.");
}

std::optional<fs::path> resolve_silero_model_path(const AppFolders& folders,
                                                  const std::optional<std::string>& silero_model_path) {
    std::optional<fs::path> data_models;
    try {
        data_models = folders.app_data_dir() / "models";
    } catch (const std::exception&) {
    }
    std::optional<fs::path> resource;
    if (folders.resource) {
        try {
            resource = folders.resource(fs::path("models") / SILERO_MODEL_FILE);
        } catch (const std::exception&) {
        }
    }
    // Whichever candidate it is, the file must lie in the model folder or the resources' model folder, so
    // the page cannot hand any file on the machine to whisper.cpp.
    const auto allowed = [&](const fs::path& candidate) {
        return (data_models && inside_model_folder(candidate, *data_models)) ||
               (resource && inside_model_folder(candidate, resource->parent_path()));
    };

    std::vector<fs::path> candidates;
    if (silero_model_path) candidates.emplace_back(*silero_model_path);
    if (data_models) candidates.push_back(*data_models / SILERO_MODEL_FILE);
    if (resource) candidates.push_back(*resource);
    for (const fs::path& candidate : candidates) {
        if (allowed(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> list_model_files(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) return names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        std::string name = to_text_lossy(it->path().filename().string());
        if (name.starts_with("ggml-") && name.ends_with(".bin")) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace versari::models
