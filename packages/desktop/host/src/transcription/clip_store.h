#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace versari::transcription {

// The clip files the page hands over for transcription, in the application's private temporary folder. Only
// a file this store wrote (same path, same file) may be read and deleted by the clip command, and whatever
// is left goes when the host ends. Held by the host as managed state.
class ClipStore {
  public:
    // Two hours of 16 kHz mono 16-bit with its header: a larger clip is refused before anything is written.
    static constexpr std::size_t kMaxBytes = 230'400'044;
    // The same two hours in samples at 16 kHz: the most a clip may decode to, whatever its header says.
    static constexpr std::size_t kMaxSamples = (kMaxBytes - 44) / 2;
    // The runtime folder is memory on most desktops: what is held at once, written or being written.
    static constexpr std::size_t kMaxHeldClips = 4;
    static constexpr std::size_t kMaxHeldBytes = std::size_t{1} << 30;

    // "whisper-<fraction of the second in ns, hex>-<pid>.wav", from the clock.
    static std::string clock_name();

    // `folder` answers the private temporary folder (created 0700) or throws with the reason; `name` gives
    // each try's file name.
    explicit ClipStore(std::function<std::filesystem::path()> folder,
                       std::function<std::string()> name = &ClipStore::clock_name);
    ~ClipStore();
    ClipStore(const ClipStore&) = delete;
    ClipStore& operator=(const ClipStore&) = delete;

    // A new file with exactly these bytes, mode 0600, never over an existing file or link (a taken name is
    // tried again with a new one, a few times); answers its path. Throws std::runtime_error "Clip too large:
    // {} bytes (at most {})", the held limit's text, "Cannot create temp file: {}" or "Write error: {}" (the
    // file is then removed).
    std::filesystem::path save(std::span<const std::uint8_t> bytes);

    // A clip the page sends in slices, so that no single message carries minutes of audio. `begin` checks
    // the whole size and holds it as `save` does (same texts), creates the file and answers the clip's id;
    // `append` writes a slice where `offset` says (slices may come in any order, never overlapping) and
    // answers the path once the last byte is in, when the clip is as issued as a saved one. Any failure of a
    // slice drops the clip and its file; it throws std::runtime_error "Clip save failed: {}". A clip with no
    // slice for `kSliceIdle` is dropped when another begins (a page that went away mid-clip).
    static constexpr std::chrono::seconds kSliceIdle{60};
    std::string begin(std::size_t total);
    std::optional<std::filesystem::path> append(const std::string& id, std::size_t offset,
                                                std::span<const std::uint8_t> bytes);
    // Drops a clip still being sent, and its file; an unknown id is ignored.
    void discard(const std::string& id);

    // Whether `path` is a clip this store wrote and that is still the same file.
    bool issued(const std::string& path) const;

    // Deletes an issued clip; a path of the store's that is no longer its file is forgotten, not deleted.
    void remove(const std::string& path);

    // Raised when the host ends: decoding and recognition check it.
    std::stop_token stop_token() const { return stop_.get_token(); }

    // Counts a clip run until the returned object goes.
    class Run {
      public:
        explicit Run(ClipStore& store);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

      private:
        ClipStore& store_;
    };

    // The host ends: running clips are asked to stop.
    void stop() { stop_.request_stop(); }
    // Then: waits for them until the deadline, and deletes every clip left.
    void shut_down(std::chrono::steady_clock::time_point deadline);

  private:
    // An inode number is reused at once for a new file: its change time and size tell the two apart.
    struct FileId {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec changed;
        bool matches(const struct stat& info) const;
    };
    // Under the lock: drops an entry and what it held.
    void forget(const std::string& path);
    // A new private file of a fresh name; throws the create texts.
    std::pair<std::filesystem::path, int> create_file();
    // Under the lock: takes room for one more clip of `bytes`, or throws the held limit's text.
    void hold(std::size_t bytes);
    // Under the lock: gives back the room of one clip of `bytes`.
    void release(std::size_t bytes);

    struct Partial;
    // Under the lock: drops a clip being sent, its file and what it held.
    void drop_partial(const std::string& id);

    std::function<std::filesystem::path()> folder_;
    std::function<std::string()> name_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::map<std::string, FileId> files_;
    std::map<std::string, std::shared_ptr<Partial>> partials_;
    std::uint64_t next_partial_ = 0;
    // Held: the clips in `files_` and those being written.
    std::size_t held_clips_ = 0;
    std::size_t held_bytes_ = 0;
    std::size_t running_ = 0;
    std::stop_source stop_;
};

}  // namespace versari::transcription
