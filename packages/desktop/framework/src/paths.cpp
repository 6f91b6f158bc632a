#include "versari/fw/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "versari/fw/error.h"
#include "versari/fw/unique_fd.h"

namespace versari::fw::paths {
namespace {

namespace fs = std::filesystem;

// An XDG base folder: the variable when it is an absolute path, else HOME joined with the fallback.
fs::path xdg_base(const char* variable, const char* home_fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return fs::path(home) / home_fallback;
    }
    throw Error("unknown path");
}

}  // namespace

fs::path app_data_dir(std::string_view identifier) {
    return xdg_base("XDG_DATA_HOME", ".local/share") / std::string(identifier);
}

fs::path app_log_dir(std::string_view identifier) {
    return xdg_base("XDG_STATE_HOME", ".local/state") / std::string(identifier) / "logs";
}

void create_private_dir(const fs::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw Error("cannot create folder " + dir.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw Error("cannot create folder " + dir.string() + ": not a folder");
    }
    // A folder from an older run keeps the mode it was made with: tightened here, through the folder itself
    // so that a link put in its place changes nothing. A link (or another user's folder) is left as it is.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &own) == 0 && own.st_uid == ::getuid() &&
        (own.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        throw Error("cannot make " + dir.string() + " private: " + std::strerror(errno));
    }
}

fs::path temp_dir(std::string_view identifier) {
    fs::path dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        dir = fs::path(runtime) / std::string(identifier);
    } else {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        dir = base / (std::string(identifier) + "-" + std::to_string(::getuid()));
    }
    create_private_dir(dir);
    // A folder someone else made in a shared temp folder is not ours to use.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || info.st_uid != ::getuid() || !S_ISDIR(info.st_mode)) {
        throw Error("temporary folder " + dir.string() + " is not owned by this user");
    }
    return dir;
}

}  // namespace versari::fw::paths
