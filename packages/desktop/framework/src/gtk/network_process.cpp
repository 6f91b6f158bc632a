#include "gtk/network_process.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace versari::fw::gtk {
namespace {

constexpr std::string_view kNetworkProcess = "WebKitNetworkProcess";

// The parent of process `pid` as /proc gives it (the field after the name, which may hold any character).
std::optional<pid_t> parent_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) return std::nullopt;
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= stat.size()) return std::nullopt;
    // ") S 1234 ..."
    const std::string_view rest = std::string_view(stat).substr(name_end + 4);
    pid_t parent = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    if (error != std::errc()) return std::nullopt;
    return parent;
}

bool is_our_network_process(pid_t pid) {
    if (parent_of(pid) != ::getpid()) return false;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && exe.filename() == kNetworkProcess;
}

// Through the system call: the C library's own declaration of it is not usable from C++ in every release.
int open_process(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

struct Waiting {
    int left = 0;
    bool overdue = false;
};

gboolean on_ended(gint, GIOCondition, gpointer data) {
    --static_cast<Waiting*>(data)->left;
    return G_SOURCE_REMOVE;
}

gboolean on_overdue(gpointer data) {
    static_cast<Waiting*>(data)->overdue = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

std::vector<UniqueFd> network_processes() {
    std::vector<UniqueFd> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, parse] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parse != std::errc() || end != name.data() + name.size()) continue;
        if (!is_our_network_process(pid)) continue;
        UniqueFd process(open_process(pid));
        // Checked again once held: a child that ended and was reaped in between may have left its number to
        // another process.
        if (process && is_our_network_process(pid)) found.push_back(std::move(process));
    }
    return found;
}

bool wait_for_end(const std::vector<UniqueFd>& processes, std::chrono::milliseconds bound) {
    Waiting waiting;
    std::vector<guint> sources;
    for (const auto& process : processes) {
        // A process descriptor reads as ready once its process has ended.
        sources.push_back(g_unix_fd_add(process.get(), G_IO_IN, on_ended, &waiting));
        ++waiting.left;
    }
    if (waiting.left == 0) return true;
    const guint timer = g_timeout_add(static_cast<guint>(bound.count()), on_overdue, &waiting);
    while (waiting.left > 0 && !waiting.overdue) g_main_context_iteration(nullptr, TRUE);
    // The sources that have not fired still point at `waiting`.
    for (guint source : sources) {
        if (GSource* s = g_main_context_find_source_by_id(nullptr, source); s && !g_source_is_destroyed(s)) {
            g_source_remove(source);
        }
    }
    if (!waiting.overdue) g_source_remove(timer);
    return waiting.left == 0;
}

}  // namespace versari::fw::gtk
