#include "versari/fw/host.h"

#include <cstdio>
#include <cstdlib>

#include "host_core.h"
#include "versari/fw/error.h"
#include "versari/fw/panic.h"
#include "versari/fw/paths.h"
#include "versari/fw/plugins/log.h"

namespace versari::fw {

// --- HostHandle ---

const AppConfig& HostHandle::config() const { return core_->config; }
StateStore& HostHandle::states() const { return core_->states; }
Runtime& HostHandle::runtime() const { return core_->runtime; }

void HostHandle::emit(std::string_view event, Json payload) const {
    if (!core_->main_loop) return;
    auto core = core_;
    std::string name(event);
    core->main_loop->post([core, name, payload = std::move(payload)] {
        if (core->gui) core->gui->emit(name, payload);
    });
}

void HostHandle::run_on_main(std::function<void()> job) const {
    if (core_->main_loop) {
        core_->main_loop->post(std::move(job));
    } else {
        job();
    }
}

Window* HostHandle::window(std::string_view label) const {
    return core_->gui ? core_->gui->window(label) : nullptr;
}

void HostHandle::set_exit_reason(std::string reason) const { core_->exit_reason = std::move(reason); }

WeakHostHandle HostHandle::weak() const { return WeakHostHandle(core_); }

std::filesystem::path HostHandle::app_data_dir() const {
    return paths::app_data_dir(core_->config.identifier);
}
std::filesystem::path HostHandle::app_log_dir() const { return paths::app_log_dir(core_->config.identifier); }

// --- HostCore ---

namespace detail {

Plugin* HostCore::find_plugin(std::string_view name) const {
    for (const auto& plugin : plugins) {
        if (plugin->name() == name) return plugin.get();
    }
    return nullptr;
}

void HostCore::dispatch(Invocation invocation) {
    const std::string command = invocation.command;
    try {
        if (!caller_may_invoke(invocation.caller)) {
            invocation.resolver.reject(not_allowed_text(command));
            return;
        }
        constexpr std::string_view prefix = "plugin:";
        if (command.starts_with(prefix)) {
            if (!config.permissions || !config.permissions->allowed(command, invocation.caller)) {
                invocation.resolver.reject(not_allowed_text(command));
                return;
            }
            std::string_view rest = std::string_view(command).substr(prefix.size());
            auto bar = rest.find('|');
            Plugin* plugin = bar == std::string_view::npos ? nullptr : find_plugin(rest.substr(0, bar));
            if (plugin == nullptr || !plugin->invoke(rest.substr(bar + 1), invocation)) {
                invocation.resolver.reject(not_found_text(command));
            }
            return;
        }
        if (!invoke_handler || !invoke_handler(invocation)) {
            invocation.resolver.reject(not_found_text(command));
        }
    } catch (...) {
        panic::report_exception(std::current_exception());
        std::string reason = "unknown exception";
        try {
            throw;
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        // If a handler took the invocation before failing, its own resolver answers instead.
        invocation.resolver.reject(failed_unexpectedly_text(command, reason));
    }
}

}  // namespace detail

// --- Host ---

Host::Host(std::shared_ptr<detail::HostCore> core) : core_(std::move(core)) {}

Host::~Host() {
    if (!core_) return;
    // A host dropped inside a program that goes on (tests): windows and the loop go first, then the pools
    // join their threads. A detached task may still hold a handle, and so the core, after the host is gone:
    // its threads must not run on into the program's own exit. Ending the process is exit()'s job.
    stop_plugins();
    core_->gui.reset();
    core_->runtime.shutdown();
}

void Host::stop_plugins() {
    for (auto& plugin : core_->plugins) plugin->stop();
}

HostHandle Host::handle() const { return core_->handle(); }

void Host::run() { exit(run_until_closed()); }

const std::string& Host::exit_reason() const { return core_->exit_reason; }

void Host::exit(int code) {
    // The one thing waited for: releasing the windows and the web context has the page's last local
    // storage write put on disk.
    stop_plugins();
    core_->gui.reset();
    log::flush();
    std::fflush(nullptr);
    // Tasks and blocking jobs still running are abandoned with the process, and so are their resources. No
    // static destructor runs beside them, as std::exit would have it.
    std::_Exit(code);
}

int Host::run_until_closed(std::function<void(const HostHandle&)> on_ready) {
    if (!core_->gui) throw Error("this host has no event loop");
    return core_->gui->run(std::move(on_ready));
}

void Host::quit(int code) {
    if (!core_->main_loop) return;
    core_->main_loop->post([core = core_, code] {
        if (core->gui) core->gui->quit(code);
    });
}

void Host::dispatch(Invocation invocation) {
    if (!invocation.handle) invocation.handle = core_->handle();
    core_->dispatch(std::move(invocation));
}

// --- HostBuilder ---

struct HostBuilder::Parts {
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<std::function<void(StateStore&)>> states;
    SetupCallback setup;
    InvokeHandler invoke_handler;
};

HostBuilder::HostBuilder() : parts_(std::make_unique<Parts>()) {}
HostBuilder::~HostBuilder() = default;
HostBuilder::HostBuilder(HostBuilder&&) noexcept = default;
HostBuilder& HostBuilder::operator=(HostBuilder&&) noexcept = default;

HostBuilder& HostBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    parts_->plugins.push_back(std::move(plugin));
    return *this;
}

void HostBuilder::manage_erased(std::function<void(StateStore&)> add) {
    parts_->states.push_back(std::move(add));
}

HostBuilder& HostBuilder::setup(SetupCallback callback) {
    parts_->setup = std::move(callback);
    return *this;
}

HostBuilder& HostBuilder::invoke_handler(InvokeHandler handler) {
    parts_->invoke_handler = std::move(handler);
    return *this;
}

namespace {

std::shared_ptr<detail::HostCore> assemble(HostBuilder::Parts& parts, AppConfig config) {
    auto core = std::make_shared<detail::HostCore>();
    core->config = std::move(config);
    core->setup = std::move(parts.setup);
    core->invoke_handler = std::move(parts.invoke_handler);
    for (auto& add : parts.states) add(core->states);
    parts.states.clear();
    return core;
}

void initialise_plugins(detail::HostCore& core, std::vector<std::unique_ptr<Plugin>> plugins) {
    auto handle = core.handle();
    for (auto& plugin : plugins) {
        plugin->initialize(handle);
        core.plugins.push_back(std::move(plugin));
    }
}

}  // namespace

std::unique_ptr<Host> HostBuilder::build(AppConfig config) {
    auto core = assemble(*parts_, std::move(config));
    // The event loop comes first: without a display nothing else is started.
    core->main_loop = detail::create_main_loop();
    core->gui = detail::create_gui(*core);
    initialise_plugins(*core, std::move(parts_->plugins));
    return std::make_unique<Host>(std::move(core));
}

std::unique_ptr<Host> HostBuilder::build_headless(AppConfig config) {
    auto core = assemble(*parts_, std::move(config));
    initialise_plugins(*core, std::move(parts_->plugins));
    return std::make_unique<Host>(std::move(core));
}

}  // namespace versari::fw
