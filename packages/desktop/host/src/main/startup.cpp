#include "main/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "main/router.h"
#include "main/run_record.h"
#include "main/setup.h"
#include "manifest/app_context.h"
#include "models/download_guard.h"
#include "transcription/clip_store.h"
#include "transcription/state.h"
#include "versari/fw/error.h"
#include "versari/fw/host.h"
#include "versari/fw/instance.h"
#include "versari/fw/panic.h"
#include "versari/fw/paths.h"
#include "versari/fw/plugins/app.h"
#include "versari/fw/plugins/dialog.h"
#include "versari/fw/plugins/event.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/plugins/opener.h"
#include "versari/fw/plugins/process.h"
#include "versari/fw/plugins/updater.h"
#include "versari/fw/plugins/webview.h"
#include "versari/fw/plugins/window.h"
#include "versari/fw/thread.h"

namespace versari::host {

Startup default_startup() {
    return {.spawn =
                [](const std::string& name, std::size_t stack, const std::function<void()>& body) {
                    return fw::detail::run_on_thread_erased(name, stack, body);
                },
            .build_context = [] { return manifest::app_context(manifest::settings_from_env()); }};
}

#ifdef VERSARI_AUTOMATION
bool automation_requested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") return true;
    }
    return false;
}
#endif

void run_main(const Startup& startup) {
    fw::panic::set_hook(panic_hook(fw::panic::take_hook()));
    // An exception escaping main (the panics below) ends the process with 101 after the hooks ran.
    fw::panic::install_terminate_handler();

    fw::HostBuilder builder;
    builder.plugin(fw::log::plugin(log_setup()))
        .plugin(fw::opener::plugin({.open_links_on_click = true, .opener = nullptr}))
        .plugin(fw::dialog::plugin())
        .plugin(fw::updater::plugin())
        .plugin(fw::process::plugin())
        // The framework's core plug-ins the page calls.
        .plugin(fw::app::plugin())
        .plugin(fw::event::plugin())
        .plugin(fw::window::plugin())
        // Spell checking in the editor, in the languages the page chooses.
        .plugin(fw::webview::plugin())
        .manage<transcription::TranscriptionState>()
        // The clip files handed to transcription, deleted at exit.
        .manage<transcription::ClipStore>([] { return fw::paths::temp_dir(manifest::kIdentifier); })
        // The model downloads' locks and their stop at exit.
        .manage<models::DownloadGuard>(
            models::repository_from_env([](const char* name) -> std::optional<std::string> {
                const char* value = std::getenv(name);
                if (value == nullptr || *value == '\0') return std::nullopt;
                return std::string(value);
            }))
        .setup(on_setup)
        .invoke_handler(invoke_handler);

    std::optional<fw::AppConfig> context;
    bool built = false;
    try {
        built = startup.spawn("app-context", kContextStackSize,
                              [&] { context.emplace(startup.build_context()); });
    } catch (const fw::Error&) {
        fw::panic::throw_panic("unable to create thread with 8MiB stack");
    }
    if (!built || !context) {
        std::fputs("The application context could not be created.\n", stderr);
        std::fflush(stderr);
        std::_Exit(101);
    }

#ifdef VERSARI_AUTOMATION
    context->automation = startup.automation;
#endif
    // One instance per data folder, claimed before the window and the web context touch it; held until
    // the process ends.
    fw::instance::Claim claim;
    try {
        claim = fw::instance::claim(fw::paths::app_data_dir(context->identifier));
    } catch (const fw::Error& e) {
        claim = {std::make_unique<fw::instance::Instance>(), std::string("No instance lock: ") + e.what()};
    }
    if (!claim.message.empty()) {
        std::fprintf(stderr, "%s\n", claim.message.c_str());
        std::fflush(stderr);
    }
    if (!claim.instance) std::_Exit(0);
    std::unique_ptr<fw::Host> host;
    try {
        host = builder.build(std::move(*context));
    } catch (const std::exception& e) {
        fw::panic::throw_panic(std::string("An error occurred while running the application: ") + e.what());
    }
    leave(*host, host->run_until_closed());
}

void leave(fw::Host& host, int code) {
    const fw::HostHandle handle = host.handle();
    const auto deadline = std::chrono::steady_clock::now() + kLoopStopBound;
    // Downloads stop first and clean up while the loops stop: an abandoned ".part" would only wait to be
    // truncated by the next start.
    auto* downloads = handle.states().try_get<models::DownloadGuard>();
    // No new start from here; the session's stream closes; loops still sending their last results stop
    // while the host can still deliver them.
    if (downloads != nullptr) downloads->stop();
    auto* clips = handle.states().try_get<transcription::ClipStore>();
    if (clips != nullptr) clips->stop();
    if (auto* state = handle.states().try_get<transcription::TranscriptionState>())
        state->shutdown(kLoopStopBound);
    if (downloads != nullptr) downloads->wait_until_idle(deadline);
    // A clip run still in whisper.cpp is asked to stop; whatever clip files are left go.
    if (clips != nullptr) clips->shut_down(deadline);
    log_exit(code, host.exit_reason());
    try {
        end_run_record(handle.app_log_dir());
    } catch (const std::exception&) {
        // No log folder: no marker either.
    }
    host.exit(code);
}

}  // namespace versari::host
