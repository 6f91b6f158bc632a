#include "commands/model_commands.h"

#include "models/listing.h"
#include "versari/fw/error.h"

namespace versari::commands {

models::AppFolders app_folders(const fw::HostHandle& handle) {
    models::AppFolders folders;
    folders.app_data_dir = [handle] { return handle.app_data_dir(); };
    folders.resource = [](const std::filesystem::path& relative) -> std::optional<std::filesystem::path> {
        const std::optional<std::filesystem::path> dir = models::resource_dir();
        if (!dir) return std::nullopt;
        return *dir / relative;
    };
    return folders;
}

fw::Task<fw::Json> get_available_models(const fw::Invocation& inv) {
    const models::AppFolders folders = app_folders(inv.handle);
    fw::Json answer;
    std::optional<std::string> error;
    // Directory reads may block on a slow disk; they run on the blocking pool.
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            answer = models::to_json(models::list_available_models(models::models_dir(folders)));
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (error) throw fw::CommandError(*error);
    co_return answer;
}

}  // namespace versari::commands
