#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace versari::commands {

// The name the save dialog proposes for the page's `suggestedName`: only its last path component, without
// control characters, so the page can suggest a name but never a folder; "untitled" when nothing is left.
std::string proposed_file_name(std::string_view suggested);

struct SaveFilter {
    std::string name;
    std::vector<std::string> patterns;  // "*.json"
};

// One filter when both keys came; an empty extension list would hide every file, so it counts as absent.
std::optional<SaveFilter> save_filter(const std::optional<std::string>& name,
                                      const std::optional<std::vector<std::string>>& extensions);

// The chosen folder as the page's text. Throws std::runtime_error "Invalid folder path: {}" for a name
// that is not UTF-8: replacing its bytes would name another folder.
std::string folder_path_text(const std::filesystem::path& folder);

// Writes the exported text, never losing an existing file. Throws "Cannot write file: {}".
void write_exported_file(const std::filesystem::path& path, std::string_view contents);

// Creates the log folder and hands it to the system's file manager. `log_folder` throws with the reason
// the folder cannot be formed; `open_path` throws with the opener's error text.
void open_log_folder(const std::function<std::filesystem::path()>& log_folder,
                     const std::function<void(const std::filesystem::path&)>& open_path);

}  // namespace versari::commands
