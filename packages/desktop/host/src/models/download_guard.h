#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "models/model_checks.h"
#include "models/repository.h"

namespace versari::models {

// How a download ended, for every call that joined it: the model's path, or the text it failed with.
struct DownloadOutcome {
    std::optional<std::filesystem::path> path;
    std::string error = "Download stopped";
};
using WhenDone = std::function<void(const DownloadOutcome&)>;

// What the running downloads share, held by the host as managed state: the repository, one lock per model
// (two downloads of one model would write the same ".part" file) and the stop raised when the host ends.
class DownloadGuard {
  public:
    explicit DownloadGuard(
        std::shared_ptr<const ModelRepository> repository = std::make_shared<const ModelRepository>());
    DownloadGuard(const DownloadGuard&) = delete;
    DownloadGuard& operator=(const DownloadGuard&) = delete;

    const ModelRepository& repository() const { return *repository_; }
    // Which files in the model folder are the published ones; a finished download is recorded here.
    ModelChecks& checks() { return checks_; }

    // Holds one model's lock; the download counts as running until it goes.
    class Lease {
      public:
        Lease(Lease&& other) noexcept
            : guard_(std::exchange(other.guard_, nullptr)),
              model_(std::move(other.model_)),
              stop_(std::move(other.stop_)),
              outcome_(std::move(other.outcome_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        // Raised when the host ends or this download is cancelled: its transfer and verification check it.
        std::stop_token stop_token() const { return stop_.get_token(); }
        // Whether it was this download's cancel, not the host's end.
        bool cancelled() const;
        // What the calls that joined this download are told when it goes.
        void finish(DownloadOutcome outcome) { outcome_ = std::move(outcome); }

      private:
        friend class DownloadGuard;
        Lease(DownloadGuard* guard, std::string model, std::stop_source stop)
            : guard_(guard), model_(std::move(model)), stop_(std::move(stop)) {}
        DownloadGuard* guard_;
        std::string model_;
        std::stop_source stop_;
        DownloadOutcome outcome_;
    };

    // Waits while another download of the model runs. Throws std::runtime_error "Download stopped" once
    // the host ends.
    Lease enter(std::string_view model);

    // The lease at once when no download of the model runs; else nothing: the call joins the running one, and
    // `when_done` gets its outcome (on the thread that ends that download, or that stops the host), so that
    // a second Download does not queue a transfer of its own and one Cancel ends them all. Throws as enter.
    std::optional<Lease> enter_or_call(std::string_view model, WhenDone when_done);

    // The running download of `model` stops and removes its ".part", and the calls that joined it are told
    // "Download cancelled"; false when none runs.
    bool cancel(std::string_view model);

    // The host ends: every download stops (a waiting one at once).
    void stop();
    // Until each running download has cleaned up after itself, or the deadline; false when some still run.
    bool wait_until_idle(std::chrono::steady_clock::time_point deadline);

  private:
    void leave(const std::string& model, const DownloadOutcome& outcome);

    std::shared_ptr<const ModelRepository> repository_;
    ModelChecks checks_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    // The running downloads, each with its own stop.
    std::map<std::string, std::stop_source, std::less<>> busy_;
    std::multimap<std::string, WhenDone, std::less<>> waiting_;
    std::size_t running_ = 0;
    std::stop_source stop_;
};

}  // namespace versari::models
