/*
 * Lets one download per model run at a time and passes its outcome to calls that asked for the
 * same model meanwhile. Entering puts a stop source for the model into a map, and the lease's
 * destructor takes it out again, so leaving the scope ends the download even on an exception. One
 * mutex covers the map, the waiting callbacks and the running count; the callbacks themselves run
 * after it is released.
 */
#include "models/download_guard.h"

#include <stdexcept>
#include <vector>

namespace versari::models {

DownloadGuard::DownloadGuard(std::shared_ptr<const ModelRepository> repository)
    : repository_(std::move(repository)) {}

// A moved-from lease has a null guard, so only the last holder reports the end.
DownloadGuard::Lease::~Lease() {
    if (guard_ != nullptr) guard_->leave(model_, outcome_);
}

bool DownloadGuard::Lease::cancelled() const {
    return guard_ != nullptr && stop_.stop_requested() && !guard_->stop_.stop_requested();
}

DownloadGuard::Lease DownloadGuard::enter(std::string_view model) {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so wait_until_idle also waits for callers still queued here.
    ++running_;
    const bool free = changed_.wait(lock, stop_.get_token(), [&] { return !busy_.contains(model); });
    // The wait returns the predicate's value even when stopped, so a free model alone does not
    // mean the host is still running.
    if (!free || stop_.stop_requested()) {
        --running_;
        changed_.notify_all();
        throw std::runtime_error("Download stopped");
    }
    std::stop_source stop = busy_.emplace(std::string(model), std::stop_source()).first->second;
    return Lease(this, std::string(model), std::move(stop));
}

std::optional<DownloadGuard::Lease> DownloadGuard::enter_or_call(std::string_view model, WhenDone when_done) {
    std::lock_guard lock(mutex_);
    if (stop_.stop_requested()) throw std::runtime_error("Download stopped");
    if (busy_.contains(model)) {
        waiting_.emplace(std::string(model), std::move(when_done));
        return std::nullopt;
    }
    ++running_;
    // Copies of a stop_source share one state, so a request made through the map reaches the
    // lease's token.
    std::stop_source stop = busy_.emplace(std::string(model), std::stop_source()).first->second;
    return Lease(this, std::string(model), std::move(stop));
}

bool DownloadGuard::cancel(std::string_view model) {
    std::lock_guard lock(mutex_);
    const auto it = busy_.find(model);
    if (it == busy_.end()) return false;
    it->second.request_stop();
    return true;
}

void DownloadGuard::leave(const std::string& model, const DownloadOutcome& outcome) {
    std::vector<WhenDone> ready;
    {
        std::lock_guard lock(mutex_);
        busy_.erase(model);
        --running_;
        const auto [first, last] = waiting_.equal_range(model);
        // Moved out under the lock and called after it, so a callback may use the guard again
        // without deadlock.
        for (auto it = first; it != last; ++it) ready.push_back(std::move(it->second));
        waiting_.erase(first, last);
    }
    changed_.notify_all();
    for (const auto& call : ready) call(outcome);
}

void DownloadGuard::stop() {
    std::multimap<std::string, WhenDone, std::less<>> ready;
    {
        std::lock_guard lock(mutex_);
        stop_.request_stop();
        for (auto& [model, stop] : busy_) stop.request_stop();
        // Emptying the waiting list here means a later leave finds none of these callbacks and
        // cannot call them twice.
        ready.swap(waiting_);
    }
    for (const auto& [model, call] : ready) call(DownloadOutcome{});
}

bool DownloadGuard::wait_until_idle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return running_ == 0; });
}

}  // namespace versari::models
