#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "versari/fw/unique_fd.h"

namespace versari::commands {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_errno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

// Follows a chain of symlinks to the path that a plain open() would write to; a dangling link gives the
// path it points at, which the rename then creates.
fs::path final_target(const fs::path& target) {
    fs::path current = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(current, ec);
        if (ec || !fs::is_symlink(status)) return current;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) throw_errno(ec.value(), "readlink");
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw_errno(ELOOP, "readlink");
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "write");
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Opens a fresh file beside the target. The kernel applies the umask to 0666, as for any new file.
std::pair<int, fs::path> create_temporary(const fs::path& folder, const fs::path& name) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Shortened so that the decorated name stays within the file-name limit.
        const fs::path candidate = folder / ("." + name.string().substr(0, 200) + "." +
                                             std::to_string(random() % 1000000000) + ".tmp");
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {fd, candidate};
        if (errno != EEXIST) throw_errno(errno, "open");
    }
    throw_errno(EEXIST, "open");
}

// Devices, pipes and the like are written in place: renaming over them would replace the node itself.
void write_in_place(const fs::path& path, std::string_view contents) {
    fw::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) throw_errno(errno, "open");
    write_all(fd.get(), contents);
    fd.close();
}

void sync_folder(const fs::path& folder) {
    // Makes the rename itself durable; a folder that cannot be opened for this is no write failure.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void replace_file_contents(const fs::path& target, std::string_view contents) {
    const fs::path destination = final_target(target);
    fs::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";

    struct stat existing {};
    const bool exists = ::stat(destination.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) throw_errno(errno, "stat");
    if (exists && S_ISDIR(existing.st_mode)) throw_errno(EISDIR, "open");
    if (exists && !S_ISREG(existing.st_mode)) {
        write_in_place(destination, contents);
        return;
    }

    auto [raw_fd, temporary] = create_temporary(folder, destination.filename());
    fw::UniqueFd fd(raw_fd);
    try {
        if (exists) {
            // Keeps a file saved by another user theirs; only a privileged process can, so failing is fine.
            // Before fchmod, since a change of owner clears the set-id bits.
            [[maybe_unused]] const int kept_owner = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
            if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) throw_errno(errno, "fchmod");
        }
        write_all(fd.get(), contents);
        if (::fsync(fd.get()) != 0) throw_errno(errno, "fsync");
        fd.close();
        if (::rename(temporary.c_str(), destination.c_str()) != 0) throw_errno(errno, "rename");
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    sync_folder(folder);
}

}  // namespace versari::commands
