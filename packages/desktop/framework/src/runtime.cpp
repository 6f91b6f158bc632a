#include "versari/fw/runtime.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

#include "versari/fw/panic.h"

namespace versari::fw {
namespace detail {

namespace {
constexpr std::size_t kMaxBlockingThreads = 512;
}

// A queue of jobs served by threads. Fixed pools start all threads on first use; elastic pools add a thread
// whenever no thread is idle.
class PoolCore : public Executor, public std::enable_shared_from_this<PoolCore> {
  public:
    PoolCore(std::string name, std::size_t fixed_threads) : name_(std::move(name)), fixed_(fixed_threads) {}

    void schedule(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            queue_.push_back(std::move(job));
            if (fixed_ > 0) {
                if (threads_.empty()) {
                    for (std::size_t i = 0; i < fixed_; ++i) start_thread_locked(i);
                }
            } else if (idle_ == 0 && threads_.size() < kMaxBlockingThreads) {
                start_thread_locked(threads_.size());
            }
        }
        cv_.notify_one();
    }

    void shutdown() {
        std::vector<std::thread> threads;
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            threads.swap(threads_);
            dropped.swap(queue_);
        }
        cv_.notify_all();
        dropped.clear();
        for (auto& t : threads) {
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }

    std::size_t thread_count() const { return fixed_; }

    static thread_local PoolCore* current;

  private:
    // Each thread keeps the core alive: the last owner of a pool may be a job on one of its own threads.
    void start_thread_locked(std::size_t index) {
        threads_.emplace_back([self = shared_from_this(), index] { self->loop(index); });
    }

    void loop(std::size_t index) {
        panic::set_thread_name(name_ + "-" + std::to_string(index));
        if (fixed_ > 0) current = this;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_) return;
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
                panic::report_exception(std::current_exception());
            }
            job = nullptr;
            lock.lock();
        }
    }

    std::string name_;
    std::size_t fixed_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

thread_local PoolCore* PoolCore::current = nullptr;

std::shared_ptr<Executor> current_executor() {
    if (PoolCore::current == nullptr) return nullptr;
    return PoolCore::current->shared_from_this();
}

void report_task_panic(std::exception_ptr error) { panic::report_exception(std::move(error)); }

std::exception_ptr join_error(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::make_exception_ptr(JoinError(e.what()));
    } catch (...) {
        return std::make_exception_ptr(JoinError("task ended by an unknown exception"));
    }
}

namespace {
// Owns a root frame until it runs; a pool that shuts down first frees it here.
struct RootOwner {
    std::coroutine_handle<> handle;
    ~RootOwner() {
        if (handle) handle.destroy();
    }
    void run() { std::exchange(handle, nullptr).resume(); }
};
}  // namespace

void schedule_root(PoolCore& core, std::coroutine_handle<> root) {
    auto owner = std::make_shared<RootOwner>();
    owner->handle = root;
    core.schedule([owner] { owner->run(); });
}

}  // namespace detail

WorkerPool::WorkerPool(std::size_t threads, std::string name) {
    if (threads == 0) threads = std::max<std::size_t>(2, std::thread::hardware_concurrency());
    core_ = std::make_shared<detail::PoolCore>(std::move(name), threads);
}

WorkerPool::~WorkerPool() { core_->shutdown(); }

void WorkerPool::shutdown() { core_->shutdown(); }

void WorkerPool::post(std::function<void()> job) { core_->schedule(std::move(job)); }

std::size_t WorkerPool::thread_count() const { return core_->thread_count(); }

BlockingPool::BlockingPool(std::string name)
    : core_(std::make_shared<detail::PoolCore>(std::move(name), 0)) {}

BlockingPool::~BlockingPool() { core_->shutdown(); }

void BlockingPool::shutdown() { core_->shutdown(); }

void BlockingPool::post(std::function<void()> job) { core_->schedule(std::move(job)); }

}  // namespace versari::fw
