/*
 * Runs jobs on threads for two kinds of pool that share one core: WorkerPool with a fixed number
 * of threads and BlockingPool, which grows to a ceiling. Jobs pass through a queue guarded by one
 * mutex, and each thread takes the front job and runs it without the lock. A blocking job can
 * bring a refusal callback, which a separate clock thread calls when the job has waited too long.
 * Coroutines enter as ordinary jobs through schedule_root. Both pools shut the core down in their
 * destructors, which drops waiting jobs and waits for running ones.
 */
#include "versari/fw/runtime.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "versari/fw/panic.h"

namespace versari::fw {
namespace detail {

// A queue of jobs served by threads. Fixed pools start all threads on first use; elastic pools add a thread
// whenever no thread is idle, up to their ceiling, and refuse a job that waited too long for one.
class PoolCore : public Executor, public std::enable_shared_from_this<PoolCore> {
  public:
    using Clock = std::chrono::steady_clock;
    using Refuse = std::function<void(const std::string&)>;

    // A fixed_threads above zero makes a fixed pool and max_threads is ignored; zero makes an
    // elastic one.
    PoolCore(std::string name, std::size_t fixed_threads, std::size_t max_threads = 0,
             std::chrono::milliseconds queue_limit = std::chrono::milliseconds::zero())
        : name_(std::move(name)),
          fixed_(fixed_threads),
          max_(fixed_threads > 0 ? fixed_threads : max_threads),
          queue_limit_(queue_limit) {}

    void schedule(std::function<void()> job) override { enqueue(std::move(job), nullptr); }

    void enqueue(std::function<void()> job, Refuse refuse) {
        // Read now, because refuse is moved into the entry below.
        const bool refuse_possible = static_cast<bool>(refuse);
        {
            std::lock_guard lock(mutex_);
            // After shutdown a job is dropped: neither it nor its refusal is called.
            if (stopping_) return;
            Entry entry{std::move(job), std::move(refuse), Clock::now()};
            // A job started by a job of this pool goes first: its parent holds a thread already and often
            // waits for it (a start and its loop), so the two never wait behind each other.
            if (fixed_ == 0 && current_elastic == this) {
                queue_.push_front(std::move(entry));
            } else {
                queue_.push_back(std::move(entry));
            }
            if (fixed_ > 0) {
                if (threads_.empty()) {
                    for (std::size_t i = 0; i < fixed_; ++i) start_thread_locked(i);
                }
            } else if (idle_ == 0 && threads_.size() < max_) {
                // The size before the addition serves as the index, so thread names count up from
                // 0.
                start_thread_locked(threads_.size());
            } else if (idle_ == 0 && !queue_clock_.joinable() && refuse_possible) {
                // Every thread is busy and the job has to wait: something must answer it if none frees up.
                queue_clock_ = std::thread([self = shared_from_this()] { self->watch_queue(); });
            }
        }
        cv_.notify_one();
        // Wakes the clock thread from an empty queue or a running deadline, so that it looks at
        // the queue again.
        clock_cv_.notify_one();
    }

    void shutdown() {
        // Threads and jobs are moved out under the lock and dealt with after it is released, since
        // ending threads need the mutex. A second call finds both lists empty.
        std::vector<std::thread> threads;
        std::deque<Entry> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            threads.swap(threads_);
            if (queue_clock_.joinable()) threads.push_back(std::move(queue_clock_));
            dropped.swap(queue_);
        }
        cv_.notify_all();
        clock_cv_.notify_all();
        // Destroying jobs runs the destructors of whatever they captured, and these may call into
        // this pool; under the lock that would deadlock.
        dropped.clear();
        for (auto& t : threads) {
            // A job may itself shut down its pool, and a thread cannot join itself. Detached, it
            // still holds the core through its own shared pointer until loop returns.
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }

    // The ceiling, not the number of threads running now.
    std::size_t thread_count() const { return max_; }

    // Set only on threads of fixed pools, and current_elastic only on those of elastic pools;
    // elsewhere they stay null.
    static thread_local PoolCore* current;
    static thread_local PoolCore* current_elastic;

  private:
    struct Entry {
        std::function<void()> run;
        Refuse refuse;
        Clock::time_point queued;
    };

    // Each thread keeps the core alive: the last owner of a pool may be a job on one of its own threads.
    void start_thread_locked(std::size_t index) {
        // Called with mutex_ held; the new thread waits for that mutex in loop until enqueue lets
        // go.
        threads_.emplace_back([self = shared_from_this(), index] { self->loop(index); });
    }

    void loop(std::size_t index) {
        panic::set_thread_name(name_ + "-" + std::to_string(index));
        if (fixed_ > 0) {
            current = this;
        } else {
            current_elastic = this;
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            // Checked before the queue, so a stopping pool starts no further job.
            if (stopping_) return;
            auto job = std::move(queue_.front().run);
            queue_.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
                // An exception leaving the thread function would end the whole process.
                panic::report_exception(std::current_exception());
            }
            // Frees the job's captures while the lock is still open, because their destructors may
            // post to this pool.
            job = nullptr;
            lock.lock();
        }
    }

    // Answers the jobs that waited longer than the limit, oldest first.
    void watch_queue() {
        panic::set_thread_name(name_ + "-queue");
        const auto ms = queue_limit_.count();
        // 30000 ms reads "30 s", 1500 ms reads "1500 ms".
        const std::string waited =
            ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        const std::string why = "Host is busy: no thread was free for " + waited + "; please try again";
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (queue_.empty()) {
                clock_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                continue;
            }
            // Jobs put at the front break the order by time, so the oldest has to be searched for.
            auto oldest = std::min_element(queue_.begin(), queue_.end(), [](const Entry& a, const Entry& b) {
                return a.queued < b.queued;
            });
            const auto deadline = oldest->queued + queue_limit_;
            if (Clock::now() < deadline) {
                // A new job or a shutdown can end this wait early; the loop then works out the
                // deadline afresh.
                clock_cv_.wait_until(lock, deadline);
                continue;
            }
            std::vector<Refuse> refused;
            const auto now = Clock::now();
            // Takes out the expired jobs that can be answered. With a limit of 5 s, a job queued
            // at second 10 goes once the clock reads 15; jobs without a refusal stay until a
            // thread takes them.
            std::erase_if(queue_, [&](Entry& entry) {
                if (entry.queued + queue_limit_ > now || !entry.refuse) return false;
                refused.push_back(std::move(entry.refuse));
                return true;
            });
            lock.unlock();
            // Called without the lock, so a refusal may post to this pool again.
            for (auto& refuse : refused) refuse(why);
            refused.clear();
            lock.lock();
        }
    }

    std::string name_;
    std::size_t fixed_;
    std::size_t max_;
    std::chrono::milliseconds queue_limit_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable clock_cv_;
    std::deque<Entry> queue_;
    std::vector<std::thread> threads_;
    // Being joinable marks it as started, which keeps enqueue from starting a second one.
    std::thread queue_clock_;
    // Threads waiting in loop for a job; changed only under mutex_.
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

thread_local PoolCore* PoolCore::current = nullptr;
thread_local PoolCore* PoolCore::current_elastic = nullptr;

// Null unless called on a thread of a fixed pool, so a job of a BlockingPool gets no executor
// here.
std::shared_ptr<Executor> current_executor() {
    if (PoolCore::current == nullptr) return nullptr;
    return PoolCore::current->shared_from_this();
}

void report_task_panic(std::exception_ptr error) { panic::report_exception(std::move(error)); }

// Keeps the text of a standard exception but not its type. The pointer must not be null, as
// rethrow_exception requires.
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
    // The handle is emptied before resuming, so the destructor does not destroy a frame that has
    // already started.
    void run() { std::exchange(handle, nullptr).resume(); }
};
}  // namespace

void schedule_root(PoolCore& core, std::coroutine_handle<> root) {
    // std::function needs a copyable job; sharing one owner keeps copies from destroying the same
    // frame twice.
    auto owner = std::make_shared<RootOwner>();
    owner->handle = root;
    core.schedule([owner] { owner->run(); });
}

}  // namespace detail

WorkerPool::WorkerPool(std::size_t threads, std::string name) {
    // hardware_concurrency may return 0 when the count is unknown; the minimum of 2 covers that
    // too.
    if (threads == 0) threads = std::max<std::size_t>(2, std::thread::hardware_concurrency());
    core_ = std::make_shared<detail::PoolCore>(std::move(name), threads);
}

WorkerPool::~WorkerPool() { core_->shutdown(); }

void WorkerPool::shutdown() { core_->shutdown(); }

void WorkerPool::post(std::function<void()> job) { core_->schedule(std::move(job)); }

std::size_t WorkerPool::thread_count() const { return core_->thread_count(); }

std::size_t usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs this process may run on: pinned to 2 of 16, it gives 2. If the mask cannot
    // be read, the hardware count stands in.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1U, std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&set));
}

BlockingPool::BlockingPool(std::string name, Limits limits) {
    // 8 usable CPUs give 16 threads; a single one gives 4, the minimum.
    if (limits.max_threads == 0) limits.max_threads = std::max<std::size_t>(4, 2 * usable_cpus());
    core_ = std::make_shared<detail::PoolCore>(std::move(name), 0, limits.max_threads, limits.queue_limit);
}

BlockingPool::~BlockingPool() { core_->shutdown(); }

void BlockingPool::shutdown() { core_->shutdown(); }

void BlockingPool::post(std::function<void()> job, std::function<void(const std::string&)> refuse) {
    core_->enqueue(std::move(job), std::move(refuse));
}

std::size_t BlockingPool::max_threads() const { return core_->thread_count(); }

}  // namespace versari::fw
