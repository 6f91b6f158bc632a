#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>

namespace versari::transcription {

// The clip files the page hands over for transcription, in the application's private temporary folder. Only
// a file this store wrote (same path, same file) may be read and deleted by the clip command, and whatever
// is left goes when the host ends. Held by the host as managed state.
class ClipStore {
  public:
    // `folder` answers the private temporary folder (created 0700) or throws with the reason.
    explicit ClipStore(std::function<std::filesystem::path()> folder);
    ~ClipStore();
    ClipStore(const ClipStore&) = delete;
    ClipStore& operator=(const ClipStore&) = delete;

    // A new "whisper-<ns hex>-<pid>.wav" file with exactly these bytes, mode 0600, never over an existing
    // file or link; answers its path. Throws std::runtime_error "Cannot create temp file: {}" or "Write
    // error:
    // {}" (the file is then removed).
    std::filesystem::path save(std::span<const std::uint8_t> bytes);

    // Whether `path` is a clip this store wrote and that is still the same file.
    bool issued(const std::string& path) const;

    // Deletes an issued clip and forgets it; others are left alone.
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
    struct FileId {
        dev_t device;
        ino_t inode;
    };
    std::function<std::filesystem::path()> folder_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::map<std::string, FileId> files_;
    std::size_t running_ = 0;
    std::stop_source stop_;
};

}  // namespace versari::transcription
