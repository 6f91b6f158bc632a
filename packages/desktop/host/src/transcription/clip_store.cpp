/*
 * Keeps audio clips as temporary files and limits how many clips and bytes are held at once. A
 * clip arrives whole through save(), or in slices through begin() and append(); both reserve its
 * size first and end with an entry in files_, which issued() and remove() look up by path. The
 * counters, the two maps and the number of runs share one mutex, which is released while clip data
 * is written. A reservation lives until the clip fails, is dropped or is forgotten, and must be
 * given back exactly once. shut_down() asks runs to stop, waits for them up to a deadline and
 * deletes what is left.
 */
#include "transcription/clip_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>
#include "versari/fw/error.h"

namespace versari::transcription {
namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::string ClipStore::clock_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Only the part below one second is kept, so names can repeat; create_file() deals with a name
    // already in use. With 255 ns and process 42 the name is whisper-ff-42.wav.
    const long long ns =
        now.count() < 0 ? 0
                        : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1'000'000'000;
    char name[64];
    std::snprintf(name, sizeof name, "whisper-%llx-%d.wav", ns, static_cast<int>(::getpid()));
    return name;
}

// Device and inode tell whether it is the same file, size and change time whether it was altered
// since it was recorded. A symbolic link seen through lstat fails the regular-file test.
bool ClipStore::FileId::matches(const struct stat& info) const {
    return S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode && info.st_size == size &&
           info.st_ctim.tv_sec == changed.tv_sec && info.st_ctim.tv_nsec == changed.tv_nsec;
}

ClipStore::ClipStore(std::function<std::filesystem::path()> folder, std::function<std::string()> name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

// The deadline is the present moment, so destruction does not wait for runs still going.
ClipStore::~ClipStore() { shut_down(std::chrono::steady_clock::now()); }

// The caller holds the mutex. Both limits are tested before either counter moves, so a throw
// leaves nothing to undo.
void ClipStore::hold(std::size_t bytes) {
    if (held_clips_ + 1 > kMaxHeldClips || held_bytes_ + bytes > kMaxHeldBytes) {
        throw std::runtime_error(
            "Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription; try "
            "again once one is transcribed");
    }
    ++held_clips_;
    held_bytes_ += bytes;
}

// The caller holds the mutex and passes the same size that hold() was given.
void ClipStore::release(std::size_t bytes) {
    --held_clips_;
    held_bytes_ -= bytes;
}

std::pair<std::filesystem::path, int> ClipStore::create_file() {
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
        // O_EXCL makes creation fail if the name exists in any form, and mode 0600 keeps the file
        // to its owner. Only EEXIST leads to another name; other errors end the attempts at once.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw std::runtime_error("Cannot create temp file: " + system_text(errno));
    }
    // All 16 names were taken.
    if (fd < 0) throw std::runtime_error("Cannot create temp file: " + system_text(EEXIST));
    return {path, fd};
}

namespace {

void check_size(std::size_t bytes) {
    if (bytes > ClipStore::kMaxBytes) {
        throw std::runtime_error("Clip too large: " + std::to_string(bytes) + " bytes (at most " +
                                 std::to_string(ClipStore::kMaxBytes) + ")");
    }
}

// 0, or the error of writing all of `bytes` at `offset`.
int write_at(int fd, std::span<const std::uint8_t> bytes, std::size_t offset) {
    // pwrite may store less than asked, so the loop goes on from what is done. It leaves the
    // descriptor's own position alone, which lets slices of one clip be written in parallel.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

// Room is reserved before the file is written, so parallel saves cannot pass the limits together.
std::filesystem::path ClipStore::save(std::span<const std::uint8_t> bytes) {
    check_size(bytes.size());
    {
        std::lock_guard lock(mutex_);
        hold(bytes.size());
    }
    // Given back unless the clip is kept.
    struct Reservation {
        ClipStore& store;
        std::size_t bytes;
        bool kept = false;
        ~Reservation() {
            if (kept) return;
            std::lock_guard lock(store.mutex_);
            store.release(bytes);
        }
    };
    Reservation reservation{*this, bytes.size()};
    const auto [path, fd] = create_file();
    const auto write_failed = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        throw std::runtime_error("Write error: " + system_text(error));
    };
    if (const int error = write_at(fd, bytes, 0); error != 0) write_failed(error);
    // Taken after the last write, so the recorded size and change time belong to the finished
    // content.
    struct stat info {};
    if (::fstat(fd, &info) != 0) write_failed(errno);
    // A write error may only show up here. write_failed() is not used, since it would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw std::runtime_error("Write error: " + system_text(error));
    }
    // Declared after the reservation and so released before it: if the insertion throws, the
    // reservation's destructor can take the mutex.
    std::lock_guard lock(mutex_);
    // The size stored here is also what forget() gives back later.
    files_[path.string()] = {info.st_dev, info.st_ino, info.st_size, info.st_ctim};
    reservation.kept = true;
    return path;
}

// A clip still arriving in slices. Shared ownership keeps the descriptor open for a slice being
// written even after the clip has left partials_.
struct ClipStore::Partial {
    Partial() = default;
    Partial(const Partial&) = delete;
    Partial& operator=(const Partial&) = delete;
    // The last slice's writer closes it; a dropped clip's, when no slice writes to it any more.
    ~Partial() {
        if (fd >= 0) ::close(fd);
    }
    std::filesystem::path path;
    int fd = -1;
    // The size announced to begin(), reserved in full from the start.
    std::size_t total = 0;
    // Bytes whose write has succeeded, unlike `taken`, which counts a slice before it is written.
    std::size_t written = 0;
    // The byte ranges given to slices so far: offset to end.
    std::map<std::size_t, std::size_t> taken;
    std::chrono::steady_clock::time_point touched;
    // Tells a slice that was writing without the mutex that its clip is gone and its reservation
    // already returned.
    bool dropped = false;
};

std::string ClipStore::begin(std::size_t total) {
    check_size(total);
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Collected first, because drop_partial() erases from the map being walked.
        std::vector<std::string> idle;
        for (const auto& [id, clip] : partials_) {
            if (now - clip->touched >= kSliceIdle) idle.push_back(id);
        }
        // Abandoned clips go before hold(), so the room they took is available to the new one.
        for (const auto& id : idle) drop_partial(id);
        hold(total);
    }
    auto clip = std::make_shared<Partial>();
    clip->total = total;
    try {
        auto [path, fd] = create_file();
        clip->path = std::move(path);
        clip->fd = fd;
    } catch (...) {
        // No entry exists yet that could return the reservation, so it is returned here.
        std::lock_guard lock(mutex_);
        release(total);
        throw;
    }
    std::lock_guard lock(mutex_);
    clip->touched = std::chrono::steady_clock::now();
    std::string id = "clip-" + std::to_string(++next_partial_);
    partials_[id] = std::move(clip);
    return id;
}

// The caller holds the mutex. An unknown id is ignored, so dropping a clip twice does not release
// its size twice.
void ClipStore::drop_partial(const std::string& id) {
    const auto it = partials_.find(id);
    if (it == partials_.end()) return;
    Partial& clip = *it->second;
    clip.dropped = true;
    ::unlink(clip.path.c_str());
    release(clip.total);
    // The file itself closes when no slice writes to it any more.
    partials_.erase(it);
}

void ClipStore::discard(const std::string& id) {
    std::lock_guard lock(mutex_);
    drop_partial(id);
}

// Slices may come in any order and in parallel. The call whose write completes the clip returns
// its path, the others nothing; a refused slice or a write error drops the whole clip.
std::optional<std::filesystem::path> ClipStore::append(const std::string& id, std::size_t offset,
                                                       std::span<const std::uint8_t> bytes) {
    const auto failed = [](const std::string& reason) {
        return std::runtime_error("Clip save failed: " + reason);
    };
    std::shared_ptr<Partial> clip;
    {
        std::lock_guard lock(mutex_);
        const auto it = partials_.find(id);
        if (it == partials_.end()) {
            throw failed("no clip '" + fw::page_value(id) +
                         "' is being saved (it failed, was finished, or waited too long for its next slice)");
        }
        // This copy keeps the clip and its descriptor alive while the mutex is not held.
        clip = it->second;
        clip->touched = std::chrono::steady_clock::now();
        const std::size_t length = bytes.size();
        const auto refuse = [&](const std::string& reason) {
            drop_partial(id);
            return failed(reason);
        };
        // Written as a subtraction because offset + length could wrap around for a huge offset.
        if (offset > clip->total || length > clip->total - offset) {
            throw refuse("a slice of " + std::to_string(length) + " bytes at byte " + std::to_string(offset) +
                         " runs past the clip's " + std::to_string(clip->total) + " bytes");
        }
        if (length > 0) {
            // Recorded ranges never overlap, so the two neighbours are enough. With 0-100 and
            // 200-300 taken, 100 bytes at 100 fit exactly, while 60 bytes at 150 reach 210 and are
            // refused.
            const auto next = clip->taken.lower_bound(offset);
            const bool overlaps = (next != clip->taken.end() && next->first < offset + length) ||
                                  (next != clip->taken.begin() && std::prev(next)->second > offset);
            if (overlaps) {
                throw refuse("a slice at byte " + std::to_string(offset) + " overlaps one sent before");
            }
            // Claimed before the write, so a parallel slice for the same bytes is already refused.
            clip->taken.emplace(offset, offset + length);
        }
    }
    const int error = write_at(clip->fd, bytes, offset);
    std::lock_guard lock(mutex_);
    // Comes before the error check: the drop has already released the size and unlinked the file.
    if (clip->dropped) throw failed("the clip was discarded while a slice was written");
    if (error != 0) {
        drop_partial(id);
        throw failed("Write error: " + system_text(error));
    }
    // Slices stay in bounds and do not overlap, so reaching the total means each byte is there.
    // The finishing slice is the one written last, not the one at the end of the clip.
    clip->written += bytes.size();
    if (clip->written < clip->total) return std::nullopt;
    struct stat info {};
    int closing = ::fstat(clip->fd, &info) != 0 ? errno : 0;
    // Setting the descriptor to -1 keeps the destructor from closing it again. An earlier fstat
    // error is the one reported.
    if (::close(std::exchange(clip->fd, -1)) != 0 && closing == 0) closing = errno;
    if (closing != 0) {
        drop_partial(id);
        throw failed("Write error: " + system_text(closing));
    }
    // The reservation made in begin() passes to this entry, so nothing is released here.
    files_[clip->path.string()] = {info.st_dev, info.st_ino, info.st_size, info.st_ctim};
    partials_.erase(id);
    return clip->path;
}

bool ClipStore::issued(const std::string& path) const {
    FileId id{};
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(path);
        if (it == files_.end()) return false;
        // Copied so that the file system is asked without holding the mutex.
        id = it->second;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && id.matches(info);
}

void ClipStore::remove(const std::string& path) {
    // A file changed behind the store's back is left alone, but no longer counts as held.
    if (issued(path)) ::unlink(path.c_str());
    // Taken only now because issued() locks the mutex itself.
    std::lock_guard lock(mutex_);
    forget(path);
}

// The caller holds the mutex. A path that is unknown or already forgotten changes nothing, so the
// counters drop once per clip.
void ClipStore::forget(const std::string& path) {
    const auto it = files_.find(path);
    if (it == files_.end()) return;
    release(static_cast<std::size_t>(it->second.size));
    files_.erase(it);
}

// Counts one piece of work for as long as the object lives; the store must outlive it.
ClipStore::Run::Run(ClipStore& store) : store_(store) {
    std::lock_guard lock(store_.mutex_);
    ++store_.running_;
}

ClipStore::Run::~Run() {
    {
        std::lock_guard lock(store_.mutex_);
        --store_.running_;
    }
    // Wakes shut_down() after the mutex is free, so it can check the count at once.
    store_.idle_.notify_all();
}

void ClipStore::shut_down(std::chrono::steady_clock::time_point deadline) {
    // Comes before the wait, so runs that watch for the stop can end within the deadline.
    stop_.request_stop();
    std::unique_lock lock(mutex_);
    // The mutex is free during the wait, which lets a finishing run lower the count. If the
    // deadline passes first, the clean-up goes ahead anyway.
    idle_.wait_until(lock, deadline, [&] { return running_ == 0; });
    std::vector<std::string> sending;
    for (const auto& [id, clip] : partials_) sending.push_back(id);
    for (const auto& id : sending) drop_partial(id);
    std::map<std::string, FileId> left;
    left.swap(files_);
    // Only the listed files are subtracted; a save still in progress returns its own reservation.
    // A second call finds both maps empty and changes nothing.
    held_clips_ -= left.size();
    for (const auto& [path, id] : left) held_bytes_ -= static_cast<std::size_t>(id.size);
    lock.unlock();
    for (const auto& [path, id] : left) {
        struct stat info {};
        // As in remove(), a file that no longer matches its record stays on disk.
        if (::lstat(path.c_str(), &info) == 0 && id.matches(info)) ::unlink(path.c_str());
    }
}

}  // namespace versari::transcription
