#pragma once

// The dialog plug-in: native choosers for the host's own commands. The page itself is granted no dialog
// command. Commands ask through `FileDialogs`, which runs on the main thread; from a task use the awaitable
// helpers, which hold no worker while the user decides:
//
//   auto chosen = co_await fw::dialog::save_file(inv.handle, {.suggested_name = name, .filter = filter});
//   if (!chosen) co_return fw::Json(false);   // cancelled
//   std::filesystem::path path = chosen->into_path();
//
// The helpers throw `fw::ChannelClosed` when the chooser went away without answering.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "versari/fw/plugin.h"
#include "versari/fw/runtime.h"

namespace versari::fw {
class Window;
}

namespace versari::fw::dialog {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots, e.g. {"txt", "md"}
};

struct SaveRequest {
    std::string title;  // empty: the chooser's own
    std::string suggested_name;
    std::optional<FileFilter> filter;
};

// What the user chose: a local path, or an address the desktop offered instead (a remote location).
class FilePath {
  public:
    explicit FilePath(std::filesystem::path path) : value_(std::move(path)) {}
    static FilePath url(std::string url) { return FilePath(Url{std::move(url)}); }

    bool is_path() const { return std::holds_alternative<std::filesystem::path>(value_); }
    // The local path; throws fw::Error("URL is not a valid path") for an address.
    std::filesystem::path into_path() const;
    // The path, or the address as given.
    std::string text() const;

    bool operator==(const FilePath&) const = default;

  private:
    struct Url {
        std::string value;
        bool operator==(const Url&) const = default;
    };
    explicit FilePath(Url url) : value_(std::move(url)) {}
    std::variant<std::filesystem::path, Url> value_;
};

// The chosen entry, or nullopt when the user cancelled.
using Choice = std::optional<FilePath>;
using ChoiceDone = std::function<void(Choice)>;

// Called on the main thread with the window "main" as parent (null when there is none). Each call answers
// `done` once; dropping `done` unanswered closes the waiting task's channel.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual void save_file(Window* parent, const SaveRequest& request, ChoiceDone done) = 0;
    virtual void pick_folder(Window* parent, const std::string& title, ChoiceDone done) = 0;
};

// The folder a chooser opens in: the last one the user chose in it, while that still exists, else the user's
// documents folder (XDG), else the home folder. Empty names or null pointers count as absent.
std::filesystem::path start_folder(const std::filesystem::path& last, const char* documents,
                                   const char* home);

// GTK's choosers (GtkFileChooserNative, so a portal where the desktop has one), modal to their parent. The
// save chooser confirms before overwriting.
std::shared_ptr<FileDialogs> gtk_dialogs();

// null: gtk_dialogs().
std::unique_ptr<Plugin> plugin(std::shared_ptr<FileDialogs> dialogs = nullptr);

// Asks at once on the main thread; the task awaits the answer. Throws fw::Error when the plug-in is not
// registered; the task throws fw::ChannelClosed when the answer was dropped.
Task<Choice> save_file(HostHandle handle, SaveRequest request);
Task<Choice> pick_folder(HostHandle handle, std::string title = {});

}  // namespace versari::fw::dialog
