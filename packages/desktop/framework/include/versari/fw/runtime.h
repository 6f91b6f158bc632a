#pragma once

// The task runtime: a worker pool for command tasks, a blocking pool for long work, join handles and one-shot
// channels. Both pools start their threads on first use.
//
// Tasks are C++20 coroutines (`Task<T>`). Awaiting a `JoinHandle` or a `OneShot` receiver suspends the task
// and frees its worker; the task resumes on a worker of the same pool when the value arrives. So any number
// of tasks may wait at once, whatever the number of workers.
//
//   fw::Task<fw::Json> pick(fw::Runtime& rt) {
//       auto [tx, rx] = fw::OneShot<std::string>::channel();
//       ask_on_main_thread(std::move(tx));                      // someone calls tx.send(...) later
//       std::string folder = co_await std::move(rx);            // no worker held while waiting
//       auto size = co_await rt.blocking().spawn([&] { return scan(folder); });
//       co_return fw::Json(size);
//   }
//   rt.workers().spawn(pick(rt));                               // dropping the JoinHandle detaches the task
//
// GCC 12 destroys a temporary argument inside a `co_await` expression twice. A job that captures anything
// with a destructor (a shared_ptr, a future, a string) is spawned into a named handle first, then awaited.
//
// An exception escaping a spawned task or blocking job is reported as a panic (panic.h); its join handle then
// throws `JoinError` with the exception's text. Outside any task, `join()` and `recv()` block the calling
// thread.

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "versari/fw/error.h"

namespace versari::fw {

// The spawned task or job ended by an exception (already reported as a panic).
class JoinError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The sending side of a one-shot channel was dropped without sending.
class ChannelClosed : public std::runtime_error {
  public:
    ChannelClosed() : std::runtime_error("channel closed") {}
};

// Where suspended tasks resume.
class Executor {
  public:
    virtual ~Executor() = default;
    virtual void schedule(std::function<void()> job) = 0;
};

namespace detail {

struct Unit {};
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// The pool whose worker is running the calling thread, or null.
std::shared_ptr<Executor> current_executor();

// One value (or error) handed from a producer to one consumer, who either blocks or awaits.
template <class T>
class Slot {
  public:
    void set_value(Stored<T> value) {
        finish([&] { value_.emplace(std::move(value)); });
    }
    void set_error(std::exception_ptr error) {
        finish([&] { error_ = std::move(error); });
    }

    bool ready() const {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Registers the waiting coroutine; false when the value is already there (then resume at once).
    bool suspend(std::coroutine_handle<> waiter) {
        auto executor = current_executor();
        std::lock_guard lock(mutex_);
        if (done_) return false;
        waiter_ = waiter;
        executor_ = std::move(executor);
        return true;
    }

    Stored<T> take() {
        std::lock_guard lock(mutex_);
        if (error_) std::rethrow_exception(error_);
        return std::move(*value_);
    }

    Stored<T> wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return done_; });
        lock.unlock();
        return take();
    }

  private:
    template <class F>
    void finish(F store) {
        std::coroutine_handle<> waiter;
        std::shared_ptr<Executor> executor;
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            store();
            done_ = true;
            waiter = std::exchange(waiter_, nullptr);
            executor = std::move(executor_);
        }
        cv_.notify_all();
        if (!waiter) return;
        if (executor) {
            executor->schedule([waiter] { waiter.resume(); });
        } else {
            waiter.resume();
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::optional<Stored<T>> value_;
    std::exception_ptr error_;
    std::coroutine_handle<> waiter_;
    std::shared_ptr<Executor> executor_;
};

template <class T>
struct SlotAwaiter {
    std::shared_ptr<Slot<T>> slot;
    bool await_ready() const { return slot->ready(); }
    bool await_suspend(std::coroutine_handle<> waiter) { return slot->suspend(waiter); }
    T await_resume() {
        if constexpr (std::is_void_v<T>) {
            slot->take();
        } else {
            return slot->take();
        }
    }
};

template <class T>
struct PromiseResult {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T result() { return std::move(*value); }
};

template <>
struct PromiseResult<void> {
    void return_void() {}
    void result() {}
};

}  // namespace detail

// A lazily started coroutine: it runs when awaited or spawned.
template <class T = void>
class [[nodiscard]] Task {
  public:
    struct promise_type : detail::PromiseResult<T> {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
                auto next = self.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    auto operator co_await() && noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiter) noexcept {
                handle.promise().continuation = waiter;
                return handle;
            }
            T await_resume() {
                if (handle.promise().error) std::rethrow_exception(handle.promise().error);
                return handle.promise().result();
            }
        };
        return Awaiter{handle_};
    }

  private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

// The result of a spawned task or blocking job. Dropping it detaches the work; nothing cancels it.
template <class T>
class JoinHandle {
  public:
    explicit JoinHandle(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}

    bool is_finished() const { return slot_->ready(); }

    // Blocks the calling thread until the work ends. Inside a task, use `co_await std::move(handle)`.
    T join() {
        if constexpr (std::is_void_v<T>) {
            slot_->wait();
        } else {
            return slot_->wait();
        }
    }

    detail::SlotAwaiter<T> operator co_await() && { return {std::move(slot_)}; }

  private:
    std::shared_ptr<detail::Slot<T>> slot_;
};

// A channel for exactly one value. The receiver throws `ChannelClosed` when the sender is dropped unsent.
template <class T>
class OneShot {
  public:
    class Sender {
      public:
        explicit Sender(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            close();
            slot_ = std::move(other.slot_);
            return *this;
        }
        ~Sender() { close(); }

        void send(T value) {
            if (auto slot = std::exchange(slot_, nullptr)) slot->set_value(std::move(value));
        }

      private:
        void close() {
            if (auto slot = std::exchange(slot_, nullptr))
                slot->set_error(std::make_exception_ptr(ChannelClosed()));
        }
        std::shared_ptr<detail::Slot<T>> slot_;
    };

    class Receiver {
      public:
        explicit Receiver(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
        // Blocks the calling thread. Inside a task, use `co_await std::move(receiver)`.
        T recv() { return slot_->wait(); }
        detail::SlotAwaiter<T> operator co_await() && { return {std::move(slot_)}; }

      private:
        std::shared_ptr<detail::Slot<T>> slot_;
    };

    static std::pair<Sender, Receiver> channel() {
        auto slot = std::make_shared<detail::Slot<T>>();
        return {Sender(slot), Receiver(slot)};
    }
};

namespace detail {

class PoolCore;

// A spawned task's outer frame: it owns the task, stores the outcome and frees itself at the end.
struct RootTask {
    struct promise_type {
        RootTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() noexcept {}
    };
    std::coroutine_handle<promise_type> handle;
};

void report_task_panic(std::exception_ptr error);
std::exception_ptr join_error(std::exception_ptr error);

template <class T>
RootTask run_root(Task<T> task, std::shared_ptr<Slot<T>> slot) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            slot->set_value(Unit{});
        } else {
            slot->set_value(co_await std::move(task));
        }
    } catch (...) {
        report_task_panic(std::current_exception());
        slot->set_error(join_error(std::current_exception()));
    }
}

// Schedules a root frame; frees it if the pool shuts down before it ran.
void schedule_root(PoolCore& core, std::coroutine_handle<> root);

}  // namespace detail

// A fixed set of worker threads (started on first use) for command tasks.
class WorkerPool {
  public:
    // threads = 0: one per processor, at least 2.
    explicit WorkerPool(std::size_t threads = 0, std::string name = "versari-worker");
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <class T>
    JoinHandle<T> spawn(Task<T> task) {
        auto slot = std::make_shared<detail::Slot<T>>();
        auto root = detail::run_root<T>(std::move(task), slot);
        detail::schedule_root(*core_, root.handle);
        return JoinHandle<T>(std::move(slot));
    }

    // Runs a plain function on a worker.
    void post(std::function<void()> job);

    // Drops queued work, lets running work finish and joins the threads; later work is dropped too.
    void shutdown();

    std::size_t thread_count() const;

  private:
    std::shared_ptr<detail::PoolCore> core_;
};

// The pool refuses a job that waited this long for a thread; its join handle throws `PoolBusy`.
inline constexpr std::chrono::seconds kBlockingQueueLimit{30};

// A blocking job found no free thread in time. A command that awaits it answers this text.
class PoolBusy : public CommandError {
  public:
    using CommandError::CommandError;
};

// The processors this process may run on (its affinity mask), at least 1.
std::size_t usable_cpus();

// Threads for long or blocking work (decoding, inference, verification, loops). A thread is added whenever
// every existing one is busy, up to a ceiling (twice the usable processors, at least 4); beyond it jobs
// wait in order, and one still waiting after `queue_limit` is refused with `PoolBusy` instead of run.
class BlockingPool {
  public:
    struct Limits {
        std::size_t max_threads = 0;  // 0: the default ceiling
        std::chrono::milliseconds queue_limit = kBlockingQueueLimit;
    };
    explicit BlockingPool(std::string name = "versari-blocking") : BlockingPool(std::move(name), Limits{}) {}
    BlockingPool(std::string name, Limits limits);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    template <class F, class R = std::invoke_result_t<F&>>
    JoinHandle<R> spawn(F job) {
        auto slot = std::make_shared<detail::Slot<R>>();
        // std::function needs a copyable target; the job itself may be move-only.
        auto shared = std::make_shared<F>(std::move(job));
        post(
            [slot, shared] {
                try {
                    if constexpr (std::is_void_v<R>) {
                        (*shared)();
                        slot->set_value(detail::Unit{});
                    } else {
                        slot->set_value((*shared)());
                    }
                } catch (...) {
                    detail::report_task_panic(std::current_exception());
                    slot->set_error(detail::join_error(std::current_exception()));
                }
            },
            [slot](const std::string& why) { slot->set_error(std::make_exception_ptr(PoolBusy(why))); });
        return JoinHandle<R>(std::move(slot));
    }

    // Runs `job` on a thread of the pool, or `refuse` with the reason when the pool cannot take it.
    void post(std::function<void()> job, std::function<void(const std::string&)> refuse);

    // As WorkerPool::shutdown.
    void shutdown();

    // The most threads this pool runs jobs on at once.
    std::size_t max_threads() const;

  private:
    std::shared_ptr<detail::PoolCore> core_;
};

// The host's runtime: one worker pool and one blocking pool, both started on first use.
class Runtime {
  public:
    explicit Runtime(std::size_t worker_threads = 0) : workers_(worker_threads) {}
    WorkerPool& workers() { return workers_; }
    BlockingPool& blocking() { return blocking_; }

    // Stops both pools, blocking first (its jobs may still resume tasks on the workers). The host calls this
    // when it goes away, so no task outlives it even while one still holds a handle to it.
    void shutdown() {
        blocking_.shutdown();
        workers_.shutdown();
    }

  private:
    WorkerPool workers_;
    BlockingPool blocking_;
};

}  // namespace versari::fw
