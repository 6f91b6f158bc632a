#include "transcription/clip_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace versari::transcription {
namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// "whisper-<fraction of the second in ns, hex>-<pid>.wav"
std::string clip_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ns =
        now.count() < 0 ? 0
                        : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1'000'000'000;
    char name[64];
    std::snprintf(name, sizeof name, "whisper-%llx-%d.wav", ns, static_cast<int>(::getpid()));
    return name;
}

}  // namespace

ClipStore::ClipStore(std::function<std::filesystem::path()> folder) : folder_(std::move(folder)) {}

ClipStore::~ClipStore() { shut_down(std::chrono::steady_clock::now()); }

std::filesystem::path ClipStore::save(std::span<const std::uint8_t> bytes) {
    std::filesystem::path folder;
    try {
        folder = folder_();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Cannot create temp file: ") + e.what());
    }
    std::filesystem::path path;
    int fd = -1;
    // A name taken already (another clip in the same nanosecond, or something planted) is never reused.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        path = folder / clip_name();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw std::runtime_error("Cannot create temp file: " + system_text(errno));
    }
    if (fd < 0) throw std::runtime_error("Cannot create temp file: " + system_text(EEXIST));
    const auto write_failed = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        throw std::runtime_error("Write error: " + system_text(error));
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            write_failed(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) write_failed(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw std::runtime_error("Write error: " + system_text(error));
    }
    std::lock_guard lock(mutex_);
    files_[path.string()] = {info.st_dev, info.st_ino};
    return path;
}

bool ClipStore::issued(const std::string& path) const {
    FileId id{};
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(path);
        if (it == files_.end()) return false;
        id = it->second;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == id.device &&
           info.st_ino == id.inode;
}

void ClipStore::remove(const std::string& path) {
    if (!issued(path)) return;
    ::unlink(path.c_str());
    std::lock_guard lock(mutex_);
    files_.erase(path);
}

ClipStore::Run::Run(ClipStore& store) : store_(store) {
    std::lock_guard lock(store_.mutex_);
    ++store_.running_;
}

ClipStore::Run::~Run() {
    {
        std::lock_guard lock(store_.mutex_);
        --store_.running_;
    }
    store_.idle_.notify_all();
}

void ClipStore::shut_down(std::chrono::steady_clock::time_point deadline) {
    stop_.request_stop();
    std::unique_lock lock(mutex_);
    idle_.wait_until(lock, deadline, [&] { return running_ == 0; });
    std::map<std::string, FileId> left;
    left.swap(files_);
    lock.unlock();
    for (const auto& [path, id] : left) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && info.st_dev == id.device && info.st_ino == id.inode)
            ::unlink(path.c_str());
    }
}

}  // namespace versari::transcription
