/*
 * Serves the page's requests to list, download and cancel speech models by passing them to the
 * models library. Listing and downloading follow one pattern: the blocking work runs on the
 * runtime's blocking pool, exceptions are caught inside that job and kept as text, and the
 * coroutine rethrows them as fw::CommandError once it resumes. Download and cancel need the host's
 * DownloadGuard, while listing also works without one.
 */
#include "commands/model_commands.h"

#include <memory>

#include "models/download.h"
#include "models/listing.h"
#include "models/text.h"
#include "versari/fw/args.h"
#include "versari/fw/error.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

// The handle is captured by copy, so the folders stay usable after the reference passed in is
// gone. Both paths are looked up at each call, and a missing resource folder gives nullopt rather
// than a bare relative path.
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
    auto* guard = inv.handle.states().try_get<models::DownloadGuard>();
    const std::span<const models::KnownModel> catalogue =
        guard != nullptr ? guard->repository().catalogue()
                         : std::span<const models::KnownModel>(models::KNOWN_MODELS);
    // Stays empty without a guard, so the listing then gets no content check from here.
    models::ContentCheck check;
    if (guard != nullptr) {
        check = [guard](const std::filesystem::path& file, const models::KnownModel& model) {
            return guard->checks().problem(file, model);
        };
    }
    fw::Json answer;
    std::optional<std::string> error;
    // Directory reads may block on a slow disk, and a file not seen before is read whole: the blocking pool.
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            answer =
                models::to_json(models::list_available_models(models::models_dir(folders), catalogue, check));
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
    // Holds references to this frame's handle and name, so it must not be called after the pool
    // job below ends. An unknown total is sent as null.
    const models::ProgressCallback progress = [&handle, &name](const models::DownloadProgress& p) {
        fw::Json payload = fw::Json::object();
        payload["model"] = name;
        payload["downloaded"] = p.downloaded;
        payload["total"] = p.total ? fw::Json(*p.total) : fw::Json(nullptr);
        handle.emit(models::kDownloadProgressEvent, std::move(payload));
    };
    // The transfer and the digest block: the blocking pool. A download of a model already being downloaded
    // joins that one, holding no thread meanwhile, and answers with its outcome (its Cancel included).
    auto [done, joined] = fw::OneShot<models::DownloadOutcome>::channel();
    auto sender = std::make_shared<fw::OneShot<models::DownloadOutcome>::Sender>(std::move(done));
    models::DownloadOutcome outcome;
    bool running = false;
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            outcome.path = models::download_whisper_model_unless_running(
                guard, folders, name, progress,
                [sender](const models::DownloadOutcome& theirs) { sender->send(theirs); });
            // No path and no exception means that another call is already downloading this model;
            // its outcome then arrives through the callback that holds the sender.
            running = !outcome.path;
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
    });
    // Gives up this frame's share of the sender. If the callback is then destroyed without
    // answering, the channel closes and the await below ends with ChannelClosed; a share kept here
    // would leave it waiting forever.
    sender.reset();
    if (running) {
        try {
            outcome = co_await std::move(joined);
        } catch (const fw::ChannelClosed&) {
            // Dropped unanswered: the host is ending.
            outcome = models::DownloadOutcome{};
        }
    }
    // A failed download, a failed joined download and a closed channel all arrive here without a
    // path, which is the one sign of failure tested.
    if (!outcome.path) throw fw::CommandError(outcome.error);
    co_return fw::Json(models::to_text_lossy(outcome.path->string()));
}

fw::Task<fw::Json> cancel_model_download(const fw::Invocation& inv) {
    const std::string name = fw::args::read_string(inv, "modelName");
    models::DownloadGuard& guard = inv.handle.state<models::DownloadGuard>();
    try {
        // Downloads are cancelled by the catalogue entry's file name, so the page's model name has
        // to be looked up first.
        guard.cancel(guard.repository().find(name).file_name);
    } catch (const std::exception& e) {
        throw fw::CommandError(e.what());
    }
    co_return fw::Json(nullptr);
}

}  // namespace versari::commands
