#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace versari::models {

// What the model store needs from the application: its data folder and its resource folder.
struct AppFolders {
    // Throws std::runtime_error with the reason when the data folder cannot be found.
    std::function<std::filesystem::path()> app_data_dir;
    // A path inside the resource folder, or nothing when it cannot be resolved.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& relative)> resource;
};

// The resource folder: VERSARI_RESOURCE_DIR when set, else "resources" beside the program (a build folder),
// else "../share/versari" from it (an install), else the folder the build was configured to install to.
std::optional<std::filesystem::path> resource_dir();
// The same choice from its inputs: the variable's value (or null), the program's path (or empty) and the
// configured folder.
std::optional<std::filesystem::path> resource_dir_for(const char* variable,
                                                      const std::filesystem::path& executable,
                                                      const std::optional<std::filesystem::path>& installed);

// The model folder, created if missing. Throws std::runtime_error with the page's text.
std::filesystem::path models_dir(const AppFolders& folders);

// What the live configuration says about the speech model.
struct ModelRequest {
    std::optional<std::string> model_path;
    std::optional<std::string> model_size;
};

// Whether `file`, links followed, is a regular file directly in `folder`: the one rule for every model file
// the engine opens, so that no link or path leads it to another file on the machine.
bool inside_model_folder(const std::filesystem::path& file, const std::filesystem::path& folder);

// The speech model file to load; throws std::runtime_error with the page's text. Never creates anything.
// Whether given as a path or found by size, it is a regular file directly in the model folder (a link is
// followed only as far as it stays there).
std::filesystem::path resolve_model_path(const AppFolders& folders, const ModelRequest& request);

// The first Silero model found: the given path, the model folder, the resources. Each must be a regular file
// directly in the model folder or in the resources' model folder; one that is not is passed over. Never
// fails.
std::optional<std::filesystem::path> resolve_silero_model_path(
    const AppFolders& folders, const std::optional<std::string>& silero_model_path);

// Names beginning "ggml-" and ending ".bin" in the folder, in directory order; empty when unreadable.
std::vector<std::string> list_model_files(const std::filesystem::path& dir);

}  // namespace versari::models
