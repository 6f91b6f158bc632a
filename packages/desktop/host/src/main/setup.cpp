#include "main/setup.h"

#include "main/platform.h"
#include "main/run_record.h"

namespace versari::host {

fw::log::Config log_setup() {
    return {.outputs = {fw::log::Stderr{}, fw::log::LogDir{"versari"}},
            .level = fw::log::Level::Info,
            .max_file_size = 1'000'000,
            .keep_rotated = 5};
}

void on_setup(const fw::HostHandle& handle) {
    // The marker goes down before the start record, so that a run whose start is logged has one.
    bool unclean = false;
    try {
        unclean = begin_run_record(handle.app_log_dir());
    } catch (const std::exception&) {
        // Without a log folder there is no log to tell either.
    }
    if (fw::log::enabled(fw::log::Level::Info)) {
        fw::log::get("versari")->info("Versari {} starting on {}", handle.config().package.version,
                                      platform_text());
    }
    if (unclean) fw::log::get("versari")->warn("The previous run did not end cleanly.");
}

void log_exit(int code, std::string_view reason) {
    fw::log::get("versari")->info("Versari exiting with code {} ({})", code, reason);
}

fw::panic::Hook panic_hook(fw::panic::Hook previous) {
    return [previous = std::move(previous)](const fw::panic::PanicInfo& info) {
        if (fw::log::enabled(fw::log::Level::Error)) {
            fw::log::get("versari")->error("panic: {}\n{}", fw::panic::describe(info),
                                           fw::panic::capture_backtrace());
        }
        if (previous) previous(info);
    };
}

}  // namespace versari::host
