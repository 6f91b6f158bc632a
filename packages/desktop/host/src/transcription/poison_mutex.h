#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace versari::transcription {

// A mutex over a value that remembers when an exception left a locked region: the value may then be half
// updated, so every later holder is told. The mark is never cleared.
template <class T>
class PoisonMutex {
  public:
    class Guard {
      public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard(Guard&&) = delete;
        Guard& operator=(Guard&&) = delete;

        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_at_lock_) {
                owner_.poisoned_.store(true, std::memory_order_relaxed);
            }
        }

        // True when an earlier holder failed while holding the lock.
        bool poisoned() const { return poisoned_at_lock_; }

        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }

      private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex& owner)
            : owner_(owner),
              lock_(owner.mutex_),
              exceptions_at_lock_(std::uncaught_exceptions()),
              poisoned_at_lock_(owner.poisoned_.load(std::memory_order_relaxed)) {}

        PoisonMutex& owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
        bool poisoned_at_lock_;
    };

    template <class... Args>
    explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // Waits as long as needed. The guard says whether the value is poisoned; the caller decides.
    Guard lock() { return Guard(*this); }

    bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

  private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

}  // namespace versari::transcription
