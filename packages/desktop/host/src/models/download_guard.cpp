#include "models/download_guard.h"

#include <stdexcept>

namespace versari::models {

DownloadGuard::DownloadGuard(std::shared_ptr<const ModelRepository> repository)
    : repository_(std::move(repository)) {}

DownloadGuard::Lease::~Lease() {
    if (guard_ != nullptr) guard_->leave(model_);
}

DownloadGuard::Lease DownloadGuard::enter(std::string_view model) {
    std::unique_lock lock(mutex_);
    ++running_;
    const bool free = changed_.wait(lock, stop_.get_token(), [&] { return !busy_.contains(model); });
    if (!free || stop_.stop_requested()) {
        --running_;
        changed_.notify_all();
        throw std::runtime_error("Download stopped");
    }
    busy_.emplace(model);
    return Lease(this, std::string(model));
}

void DownloadGuard::leave(const std::string& model) {
    {
        std::lock_guard lock(mutex_);
        busy_.erase(model);
        --running_;
    }
    changed_.notify_all();
}

void DownloadGuard::stop() { stop_.request_stop(); }

bool DownloadGuard::wait_until_idle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return running_ == 0; });
}

}  // namespace versari::models
