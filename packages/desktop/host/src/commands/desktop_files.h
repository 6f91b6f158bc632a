#pragma once

// The page's file commands: save a text through the save chooser, pick a folder, show the log folder.
//
//   export_text_file {suggestedName, contents, filterName?, filterExtensions?} -> true, or false (cancelled)
//   pick_folder -> the folder's path, or null (cancelled)
//   open_log_folder -> null (sync, on the main thread)
//
// Failures are the page's texts: "Invalid export request: {}" (a name, filter or extension list over its
// limit, at most 100 extensions), "Save dialog failed: {}", "Invalid save path: {}", "Cannot write file: {}",
// "Folder dialog failed: {}", "Invalid folder path: {}", "Cannot find the log folder: {}",
// "Cannot create the log folder: {}", "Cannot open the log folder: {}".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/plugins/dialog.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

fw::Task<fw::Json> export_text_file(const fw::Invocation& inv);
fw::Task<fw::Json> pick_folder(const fw::Invocation& inv);
fw::Json open_log_folder(const fw::Invocation& inv);

// The name the save chooser proposes for the page's `suggestedName`: only its last path component, without
// control characters, so the page can suggest a name but never a folder; "untitled" when nothing is left.
std::string proposed_file_name(std::string_view suggested);

// One filter when both keys came; an empty extension list would hide every file, so it counts as absent.
std::optional<fw::dialog::FileFilter> save_filter(const std::optional<std::string>& name,
                                                  const std::optional<std::vector<std::string>>& extensions);

// The chosen folder as the page's text. Throws fw::CommandError "Invalid folder path: {}" for a name that is
// not UTF-8: replacing its bytes would name another folder.
std::string folder_path_text(const std::filesystem::path& folder);

// Writes the exported text, never losing an existing file. Throws fw::CommandError "Cannot write file: {}".
void write_exported_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace versari::commands
