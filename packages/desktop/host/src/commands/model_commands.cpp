#include "commands/model_commands.h"

#include "models/download.h"
#include "models/listing.h"
#include "models/text.h"
#include "versari/fw/args.h"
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
    // Test builds may use a catalogue of their own; its sizes decide what counts as complete.
    const auto* guard = inv.handle.states().try_get<models::DownloadGuard>();
    const std::span<const models::KnownModel> catalogue =
        guard != nullptr ? guard->repository().catalogue()
                         : std::span<const models::KnownModel>(models::KNOWN_MODELS);
    fw::Json answer;
    std::optional<std::string> error;
    // Directory reads may block on a slow disk; they run on the blocking pool.
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            answer = models::to_json(models::list_available_models(models::models_dir(folders), catalogue));
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (error) throw fw::CommandError(*error);
    co_return answer;
}

fw::Task<fw::Json> download_whisper_model(const fw::Invocation& inv) {
    const std::string name = fw::args::read_string(inv, "modelName");
    models::DownloadGuard& guard = inv.handle.state<models::DownloadGuard>();
    const models::AppFolders folders = app_folders(inv.handle);
    const fw::HostHandle handle = inv.handle;
    const models::ProgressCallback progress = [&handle, &name](const models::DownloadProgress& p) {
        fw::Json payload = fw::Json::object();
        payload["model"] = name;
        payload["downloaded"] = p.downloaded;
        payload["total"] = p.total ? fw::Json(*p.total) : fw::Json(nullptr);
        handle.emit(models::kDownloadProgressEvent, std::move(payload));
    };
    std::string answer;
    std::optional<std::string> error;
    // The transfer, the wait for another download of the model and the digest all block: the blocking pool.
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            answer = models::to_text_lossy(
                models::download_whisper_model(guard, folders, name, progress).string());
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (error) throw fw::CommandError(*error);
    co_return fw::Json(answer);
}

}  // namespace versari::commands
