#pragma once

// The dialog plug-in: native choosers for the host's own commands. The page itself is granted no dialog
// command. Commands ask through `Dialogs`, which runs on the main thread; from a task use the awaitable
// helpers, which hold no worker while the user decides:
//
//   auto path = co_await fw::dialog::save_file(inv.handle, {.suggested_name = name, .filter = filter});
//   if (!path) co_return fw::Json(false);   // cancelled

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "versari/fw/plugin.h"
#include "versari/fw/runtime.h"

namespace versari::fw::dialog {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots, e.g. {"txt", "md"}
};

struct SaveRequest {
    std::string title;
    std::string suggested_name;
    std::optional<FileFilter> filter;
};

using PathDone = std::function<void(std::optional<std::filesystem::path>)>;

// Called on the main thread; each call answers `done` exactly once (nullopt when cancelled).
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void save_file(const SaveRequest& request, PathDone done) = 0;
    virtual void pick_folder(const std::string& title, PathDone done) = 0;
};

// GTK's native choosers on the window "main".
std::shared_ptr<Dialogs> gtk_dialogs();

// null: gtk_dialogs().
std::unique_ptr<Plugin> plugin(std::shared_ptr<Dialogs> dialogs = nullptr);

// Run on the main thread, awaited from a task. Throws fw::Error when the plug-in is not registered.
Task<std::optional<std::filesystem::path>> save_file(HostHandle handle, SaveRequest request);
Task<std::optional<std::filesystem::path>> pick_folder(HostHandle handle, std::string title = {});

}  // namespace versari::fw::dialog
