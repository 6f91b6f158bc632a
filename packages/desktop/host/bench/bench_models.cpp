// Speed of the model store on the largest catalogue size (487,614,201 bytes): the SHA-256 pass over a file in
// the page cache, and a whole loopback download with its verification, the delay of its progress reports on
// a stand-in main loop and the memory the download adds. Prints name=value lines with the targets beside
// them. The repository runs in a child process so that its copy of the file is not counted.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "models/download.h"
#include "models/verify.h"
#include "scratch_folder.h"
#include "updater_server.h"

namespace {

namespace fs = std::filesystem;
namespace models = versari::models;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSize = 487'614'201;
constexpr const char* kRevision = "0123456789abcdef0123456789abcdef01234567";

std::string generated_model() {
    std::string bytes(kSize, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

// Serves the generated file in a child until its stdin closes; answers the port through `port_fd`.
pid_t start_repository(int port_fd, int stop_fd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    {
        const std::string body = generated_model();
        versari::fw::testing::UpdateServer server(versari::fw::testing::UpdateServer::Reply{200, body});
        const std::string origin = server.origin() + "\n";
        [[maybe_unused]] const ssize_t w = ::write(port_fd, origin.data(), origin.size());
        char c = 0;
        [[maybe_unused]] const ssize_t r = ::read(stop_fd, &c, 1);
    }
    std::_Exit(0);
}

// Progress reports go to a thread standing in for the GTK loop, as the host's emit posts them.
class MainLoop {
  public:
    MainLoop() : thread_([this] { run(); }) {}
    ~MainLoop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    void post() {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(Clock::now());
        }
        cv_.notify_one();
    }
    std::vector<double> delays_ms() {
        std::lock_guard lock(mutex_);
        return delays_;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return done_ || !queue_.empty(); });
            if (queue_.empty()) return;
            const auto posted = queue_.front();
            queue_.pop_front();
            delays_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Clock::time_point> queue_;
    std::vector<double> delays_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

int main() {
    int port_pipe[2];
    int stop_pipe[2];
    if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) return 1;
    const pid_t repository = start_repository(port_pipe[1], stop_pipe[0]);

    versari::testing::ScratchFolder dir;
    {
        // The digest of the file, by the same code the bench measures, from a file of its own.
        const std::string bytes = generated_model();
        std::ofstream(dir / "generated.bin", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(kSize));
    }
    const std::string wrong_digest(64, '0');
    const models::KnownModel unknown{"ggml-small.en.bin", wrong_digest, kSize};
    (void)models::verify_model_checksum(dir / "generated.bin", unknown);  // into the page cache
    const auto verify_start = Clock::now();
    (void)models::verify_model_checksum(dir / "generated.bin", unknown);
    const double verify_s = std::chrono::duration<double>(Clock::now() - verify_start).count();
    std::printf("verify_model_checksum_mb_per_s=%.0f (target >= 1000)\n", kSize / verify_s / 1e6);

    // The published digest of the generated file, found the slow way once.
    std::string sha;
    {
        FILE* p = ::popen(("sha256sum " + (dir / "generated.bin").string()).c_str(), "r");
        char out[65] = {};
        if (p != nullptr && std::fread(out, 1, 64, p) == 64) sha.assign(out, 64);
        if (p != nullptr) ::pclose(p);
    }
    fs::remove(dir / "generated.bin");

    std::string origin;
    char c = 0;
    while (::read(port_pipe[0], &c, 1) == 1 && c != '\n') origin += c;

    auto repo = std::make_shared<const models::ModelRepository>(
        origin + "/", kRevision,
        std::vector<models::ModelRepository::Entry>{{"ggml-small.en.bin", sha, kSize}});
    models::DownloadGuard guard(repo);
    models::AppFolders folders;
    folders.app_data_dir = [&] { return dir.path(); };
    const long rss_before = rss_kib();
    long rss_peak = rss_before;
    std::size_t events = 0;
    std::string error;
    double download_s = 0;
    std::vector<double> delays;
    {
        MainLoop loop;
        const auto start = Clock::now();
        try {
            models::download_whisper_model(guard, folders, "ggml-small.en.bin",
                                           [&](const models::DownloadProgress&) {
                                               loop.post();
                                               if (++events % 256 == 0)
                                                   rss_peak = std::max(rss_peak, rss_kib());
                                           });
        } catch (const std::exception& e) {
            error = e.what();
        }
        download_s = std::chrono::duration<double>(Clock::now() - start).count();
        rss_peak = std::max(rss_peak, rss_kib());
        delays = loop.delays_ms();
    }
    [[maybe_unused]] const ssize_t w = ::write(stop_pipe[1], "x", 1);
    ::waitpid(repository, nullptr, 0);
    if (!error.empty()) {
        std::printf("download_error=%s\n", error.c_str());
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    const double p95 = delays.empty() ? 0 : delays[delays.size() * 95 / 100];
    std::printf("download_with_verification_mb_per_s=%.0f (target >= 300)\n", kSize / download_s / 1e6);
    std::printf("download_progress_events=%zu\n", events);
    std::printf("download_event_delay_p95_ms=%.2f (target <= 20)\n", p95);
    std::printf("download_memory_growth_mib=%.1f (target <= 16)\n", (rss_peak - rss_before) / 1024.0);
    return 0;
}
