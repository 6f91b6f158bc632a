#include "versari/fw/plugins/process.h"

#include <gtk/gtk.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtk/toplevels.h"
#include "versari/fw/error.h"
#include "versari/fw/instance.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/window.h"

extern char** environ;

namespace versari::fw::process {
namespace {

// The arguments this process was started with, as the kernel recorded them.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// The file this process runs from; an update that replaced it leaves the kernel's link marked "(deleted)".
std::string own_executable() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.erase(path.size() - deleted.size());
    return path;
}

class ProcessPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "process"; }

    bool invoke(std::string_view command, Invocation& invocation) override {
        if (command != "restart") return false;
        run_sync(std::move(invocation), [this](const Invocation& inv) -> Json {
            // Every call would start an instance of its own on the same data folder.
            if (restarting_.exchange(true)) {
                // A page that asks again and again is a fault worth finding in the log.
                log::get("versari")->warn("Restart refused: a restart is already under way");
                throw CommandError("A restart is already under way.");
            }
            try {
                restart(inv);
            } catch (...) {
                restarting_ = false;
                throw;
            }
            return Json();
        });
        return true;
    }

  private:
    static void restart(const Invocation& inv) {
        auto argv_text = restart_command();
        if (argv_text.empty() || argv_text.front().empty()) {
            throw CommandError("Cannot restart: the process arguments are unknown");
        }
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The new instance waits for this one's instance lock instead of handing its start back here.
        std::vector<std::string> env_text;
        const std::string mark = std::string(instance::kRestartEnv) + "=";
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with(mark)) env_text.emplace_back(*e);
        }
        env_text.push_back(mark + std::to_string(::getpid()));
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        log::flush();
        pid_t pid = 0;
        if (const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
            rc != 0) {
            throw CommandError(std::string("Cannot restart: ") + std::strerror(rc));
        }
        // The new instance runs; this one ends its loop by closing its windows, the page's after its
        // unload.
        inv.handle.run_on_main([host = inv.handle] {
            host.set_exit_reason("restart");
            Window* page = host.window(host.config().window.label);
            GtkWidget* page_window = page != nullptr ? GTK_WIDGET(page->gtk_window()) : nullptr;
            gtk::destroy_toplevels_except(page_window);
            if (page != nullptr) page->destroy();
        });
    }

    // Set once a new instance is started: this one is ending.
    std::atomic<bool> restarting_ = false;
};

}  // namespace

std::vector<std::string> restart_command() {
    auto arguments = own_arguments();
    if (arguments.empty()) return {};
    // From an AppImage the image itself starts anew, not the file mounted from it.
    const char* image = std::getenv("APPIMAGE");
    arguments.front() = image != nullptr && *image != '\0' ? std::string(image) : own_executable();
    return arguments;
}

std::unique_ptr<Plugin> plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace versari::fw::process
