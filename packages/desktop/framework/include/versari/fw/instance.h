#pragma once

// One running instance per data folder: the first start holds an exclusive lock on a file there for its
// whole life and answers later starts on a local socket by bringing its window to the front.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace versari::fw::instance {

inline constexpr const char* kLockFileName = "instance.lock";
inline constexpr const char* kSocketFileName = "instance.sock";
// Set by a restart for the instance it starts: that one waits for the lock its predecessor still holds.
inline constexpr const char* kRestartEnv = "VERSARI_RESTARTED_FROM";
// How long a restarted instance waits for its predecessor to end.
inline constexpr std::chrono::seconds kRestartWait{60};
// How long a second start waits for the running instance to answer.
inline constexpr std::chrono::seconds kAnswerWait{5};

// The held lock and the listening socket; the kernel drops both when the process ends, however it ends.
class Instance {
  public:
    virtual ~Instance() = default;
};

struct Claim {
    std::unique_ptr<Instance> instance;  // null: another instance runs on this folder
    std::string message;                 // what a second start says before it exits
};

// Claims `data_dir` (created when missing). A second start asks the running instance to present its window
// and comes back without an instance. Where the lock file cannot be opened, a socket on an abstract name
// stands guard instead, with a message.
Claim claim(const std::filesystem::path& data_dir);

// The socket's address: the file in `data_dir` when it fits a socket address, otherwise an abstract name
// derived from the folder's path. Abstract names start with '\0'.
std::string socket_address(const std::filesystem::path& data_dir);

}  // namespace versari::fw::instance
