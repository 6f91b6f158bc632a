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

}  // namespace

std::string ClipStore::clock_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ns =
        now.count() < 0 ? 0
                        : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1'000'000'000;
    char name[64];
    std::snprintf(name, sizeof name, "whisper-%llx-%d.wav", ns, static_cast<int>(::getpid()));
    return name;
}

bool ClipStore::FileId::matches(const struct stat& info) const {
    return S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode && info.st_size == size &&
           info.st_ctim.tv_sec == changed.tv_sec && info.st_ctim.tv_nsec == changed.tv_nsec;
}

ClipStore::ClipStore(std::function<std::filesystem::path()> folder, std::function<std::string()> name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

ClipStore::~ClipStore() { shut_down(std::chrono::steady_clock::now()); }

std::filesystem::path ClipStore::save(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxBytes) {
        throw std::runtime_error("Clip too large: " + std::to_string(bytes.size()) + " bytes (at most " +
                                 std::to_string(kMaxBytes) + ")");
    }
    {
        std::lock_guard lock(mutex_);
        if (held_clips_ + 1 > kMaxHeldClips || held_bytes_ + bytes.size() > kMaxHeldBytes) {
            throw std::runtime_error(
                "Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription; try "
                "again once one is transcribed");
        }
        ++held_clips_;
        held_bytes_ += bytes.size();
    }
    // Given back unless the clip is kept.
    struct Reservation {
        ClipStore& store;
        std::size_t bytes;
        bool kept = false;
        ~Reservation() {
            if (kept) return;
            std::lock_guard lock(store.mutex_);
            --store.held_clips_;
            store.held_bytes_ -= bytes;
        }
    };
    Reservation reservation{*this, bytes.size()};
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
        path = folder / name_();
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
    files_[path.string()] = {info.st_dev, info.st_ino, info.st_size, info.st_ctim};
    reservation.kept = true;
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
    return ::lstat(path.c_str(), &info) == 0 && id.matches(info);
}

void ClipStore::remove(const std::string& path) {
    // A file changed behind the store's back is left alone, but no longer counts as held.
    if (issued(path)) ::unlink(path.c_str());
    std::lock_guard lock(mutex_);
    forget(path);
}

void ClipStore::forget(const std::string& path) {
    const auto it = files_.find(path);
    if (it == files_.end()) return;
    --held_clips_;
    held_bytes_ -= static_cast<std::size_t>(it->second.size);
    files_.erase(it);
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
    held_clips_ -= left.size();
    for (const auto& [path, id] : left) held_bytes_ -= static_cast<std::size_t>(id.size);
    lock.unlock();
    for (const auto& [path, id] : left) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && id.matches(info)) ::unlink(path.c_str());
    }
}

}  // namespace versari::transcription
