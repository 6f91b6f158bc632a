#include "main/setup.h"

#include "main/platform.h"

namespace versari::host {

fw::log::Config log_setup() {
    return {.outputs = {fw::log::Stderr{}, fw::log::LogDir{"versari"}},
            .level = fw::log::Level::Info,
            .max_file_size = 1'000'000,
            .keep_rotated = 5};
}

void on_setup(const fw::HostHandle& handle) {
    if (!fw::log::enabled(fw::log::Level::Info)) return;
    fw::log::get("versari")->info("Versari {} starting on {}", handle.config().package.version,
                                  platform_text());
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
