/*
 * Exercises the coroutine workers, the blocking pool and the process exit with real threads. Order
 * is forced with promises and one-shot channels: a job is held until the test releases it, so what
 * other work does in the meantime can be checked. Joins that might hang go through
 * finishes_within. Threads are counted from /proc/self/task, so these checks work on Linux only.
 */
#include "versari/fw/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "versari/fw/host.h"
#include "versari/fw/panic.h"

namespace fw = versari::fw;
using namespace std::chrono_literals;

namespace {

// Waits for `done` without letting a deadlock hang the suite.
template <class F>
bool finishes_within(std::chrono::seconds limit, F done) {
    auto future = std::async(std::launch::async, std::move(done));
    return future.wait_for(limit) == std::future_status::ready;
}

// The kernel lists one entry for each live thread of the process, the main thread included.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Counts the panics reported while it lives. The hook holds a pointer to this object, so the
// destructor has to take it out again. Tests declare it before their pool, so that the pool is
// destroyed first.
struct PanicCounter {
    std::atomic<int> count{0};
    std::string last;
    std::mutex mutex;
    PanicCounter() {
        fw::panic::set_hook([this](const fw::panic::PanicInfo& info) {
            std::lock_guard lock(mutex);
            last = info.message;
            ++count;
        });
    }
    ~PanicCounter() { fw::panic::take_hook(); }
};

// Adds one, so a correct result shows that the value really passed through the waiting task.
fw::Task<int> wait_for_value(fw::OneShot<int>::Receiver rx) { co_return co_await std::move(rx) + 1; }

fw::Task<void> send_value(fw::OneShot<int>::Sender tx, int value) {
    // The co_return below is what makes this function a coroutine that a pool can spawn.
    tx.send(value);
    co_return;
}

}  // namespace

// If a waiting task kept its thread, the first two of the 24 would hold both workers and no sender
// would ever run. Task i is sent i and must answer i + 1.
TEST(Runtime, MoreOverlappingOneShotWaitsThanWorkersAllEnd) {
    fw::WorkerPool pool(2);
    constexpr int kTasks = 24;
    std::vector<fw::OneShot<int>::Sender> senders;
    std::vector<fw::JoinHandle<int>> waiting;
    for (int i = 0; i < kTasks; ++i) {
        auto [tx, rx] = fw::OneShot<int>::channel();
        senders.push_back(std::move(tx));
        waiting.push_back(pool.spawn(wait_for_value(std::move(rx))));
    }
    // The senders run on the same two workers, after every waiter has suspended.
    std::vector<fw::JoinHandle<void>> sending;
    for (int i = 0; i < kTasks; ++i) sending.push_back(pool.spawn(send_value(std::move(senders[i]), i)));

    ASSERT_TRUE(finishes_within(60s, [&] {
        for (auto& h : sending) h.join();
        for (int i = 0; i < kTasks; ++i) EXPECT_EQ(waiting[i].join(), i + 1);
    }));
}

TEST(Runtime, DroppedSenderClosesTheChannel) {
    PanicCounter panics;
    fw::WorkerPool pool(1);
    auto [tx, rx] = fw::OneShot<int>::channel();
    auto handle = pool.spawn(wait_for_value(std::move(rx)));
    { auto gone = std::move(tx); }
    // The waiting task is woken by an error when its sender goes. That error counts as one panic
    // and reaches the joiner as a JoinError.
    EXPECT_THROW(handle.join(), fw::JoinError);
    EXPECT_EQ(panics.count.load(), 1);
    EXPECT_EQ(panics.last, "channel closed");
}

TEST(Runtime, TaskAwaitsBlockingJobWithoutHoldingItsWorker) {
    fw::Runtime runtime(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    // A lambda coroutine reads its captures from the lambda object, not from its own frame. So
    // slow is a named local that stays alive until first is joined.
    auto slow = [&runtime, released]() -> fw::Task<int> {
        // Named first: this compiler destroys a temporary job inside a co_await expression twice.
        auto job = runtime.blocking().spawn([released] {
            released.wait();
            return 7;
        });
        co_return co_await std::move(job);
    };
    auto first = runtime.workers().spawn(slow());
    // With the only worker free while the first task waits, a second task runs to its end.
    auto quick = []() -> fw::Task<int> { co_return 3; };
    auto second = runtime.workers().spawn(quick());
    ASSERT_TRUE(finishes_within(30s, [&] { EXPECT_EQ(second.join(), 3); }));
    // The second task has ended while the first is still held back, so the only worker was free in
    // between.
    EXPECT_FALSE(first.is_finished());
    release.set_value();
    EXPECT_EQ(first.join(), 7);
}

TEST(Runtime, ThrowingWorkIsOnePanicAndAJoinErrorAndThePoolLivesOn) {
    PanicCounter panics;
    fw::Runtime runtime(2);
    auto failing = runtime.blocking().spawn([]() -> int { throw std::runtime_error("decoder broke"); });
    try {
        failing.join();
        FAIL() << "expected a JoinError";
    } catch (const fw::JoinError& e) {
        EXPECT_STREQ(e.what(), "decoder broke");
    }
    auto task = []() -> fw::Task<void> {
        // Throws before the co_return, which is there only to make the lambda a coroutine.
        throw std::logic_error("task broke");
        co_return;
    };
    EXPECT_THROW(runtime.workers().spawn(task()).join(), fw::JoinError);
    // One panic from the blocking job and one from the task. The job after this shows that the
    // blocking pool still works.
    EXPECT_EQ(panics.count.load(), 2);
    EXPECT_EQ(runtime.blocking().spawn([] { return 5; }).join(), 5);
}

TEST(Runtime, PoolsStartNoThreadUntilFirstUse) {
    std::size_t before = thread_count();
    fw::Runtime runtime(3);
    EXPECT_EQ(thread_count(), before);
    runtime.workers().spawn([]() -> fw::Task<void> { co_return; }()).join();
    // The first task starts all three workers at once, and the unused blocking pool adds no
    // thread.
    EXPECT_EQ(thread_count(), before + 3);
}

TEST(Runtime, DetachedTaskStillRuns) {
    fw::WorkerPool pool(2);
    auto [tx, rx] = fw::OneShot<int>::channel();
    (void)pool.spawn(send_value(std::move(tx), 42));
    EXPECT_EQ(rx.recv(), 42);
}

// Starts a blocking job that sleeps for a minute, then ends the process with 7.
[[noreturn]] void exit_beside_a_sleeping_job() {
    fw::HostBuilder builder;
    auto host = builder.build_headless(fw::AppConfig{});
    auto channel = fw::OneShot<int>::channel();
    auto running = std::make_shared<fw::OneShot<int>::Sender>(std::move(channel.first));
    auto job = host->handle().runtime().blocking().spawn([running] {
        running->send(1);
        std::this_thread::sleep_for(60s);
    });
    // Waits until the job is really running. Otherwise the exit could happen with the job still
    // queued, which would prove nothing.
    channel.second.recv();
    host->exit(7);
}

// The process ends without waiting for a blocking job that still runs: it is abandoned with the process.
TEST(HostExit, DoesNotWaitForARunningBlockingJob) {
    // The threadsafe style starts the test program afresh for the child. A plain fork would copy
    // only the calling thread of a process that may have others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(exit_beside_a_sleeping_job(), ::testing::ExitedWithCode(7), "");
    // Only a hang fails this: the job alone would hold the exit for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

namespace {

// Threads of this process whose name starts with `prefix`.
std::size_t threads_named(const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread may end between the listing and this read. The name then stays empty and is not
        // counted.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with(prefix)) ++n;
    }
    return n;
}

}  // namespace

// With 2 usable CPUs the ceiling is 4, with 8 it is 16. Each job holds its thread until the
// release, so the burst can only pile up in the queue.
TEST(BlockingPool, ABurstStaysUnderTheCeilingAndEveryJobAnswers) {
    fw::BlockingPool pool("burst");
    const std::size_t ceiling = pool.max_threads();
    EXPECT_EQ(ceiling, std::max<std::size_t>(4, 2 * fw::usable_cpus()));
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> started{0};
    std::vector<fw::JoinHandle<int>> jobs;
    for (int i = 0; i < 1000; ++i) {
        jobs.push_back(pool.spawn([released, &started, i] {
            ++started;
            released.wait();
            return i;
        }));
    }
    ASSERT_TRUE(finishes_within(60s, [&] {
        while (started.load() < static_cast<int>(ceiling)) std::this_thread::sleep_for(1ms);
    }));
    // Every thread busy, 1000 - ceiling jobs waiting: the ceiling, and the queue's one clock.
    EXPECT_EQ(threads_named("burst-"), ceiling + 1);
    // Checked before the release: no job beyond the ceiling has started.
    EXPECT_EQ(started.load(), static_cast<int>(ceiling));
    release.set_value();
    ASSERT_TRUE(finishes_within(60s, [&] {
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(jobs[i].join(), i);
    }));
    EXPECT_LE(threads_named("burst-"), ceiling + 1);
}

// The single thread is held by busy, so the second job can only wait. After 200 ms it is given up,
// and its joiner gets PoolBusy instead of a result.
TEST(BlockingPool, AJobThatWaitsTooLongIsRefusedWithAText) {
    fw::BlockingPool pool("refuse", {.max_threads = 1, .queue_limit = 200ms});
    std::promise<void> release;
    auto released = release.get_future().share();
    auto busy = pool.spawn([released] {
        released.wait();
        return 1;
    });
    auto waiting = pool.spawn([] { return 2; });
    ASSERT_TRUE(finishes_within(60s, [&] {
        try {
            waiting.join();
            ADD_FAILURE() << "the waiting job ran on a busy pool";
        } catch (const fw::PoolBusy& e) {
            EXPECT_STREQ(e.what(), "Host is busy: no thread was free for 200 ms; please try again");
        }
    }));
    // A refused job is a command's answer, not a crash: the pool goes on.
    release.set_value();
    EXPECT_EQ(busy.join(), 1);
    EXPECT_EQ(pool.spawn([] { return 3; }).join(), 3);
}

// One thread is held by holder and the other by parent, so whatever is queued runs one by one on
// parent's thread once it is free. That makes the order exact: the child comes first although the
// three fillers were queued before it. In plain queue order it would come last.
TEST(BlockingPool, AJobStartedByAJobRunsBeforeTheOnesWaitingAlready) {
    fw::BlockingPool pool("nested", {.max_threads = 2, .queue_limit = 60s});
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    std::promise<void> release;
    auto released = release.get_future().share();
    auto holder = pool.spawn([released] { released.wait(); });
    std::promise<void> parent_running;
    std::promise<void> fillers_queued;
    auto queued = fillers_queued.get_future().share();
    // Filled inside parent, so it may be used only after parent has been joined.
    std::optional<fw::JoinHandle<void>> child;
    auto parent = pool.spawn([&, queued] {
        parent_running.set_value();
        queued.wait();
        child.emplace(pool.spawn([&] { note("child"); }));
    });
    // The fillers are queued only once parent has its thread. Parent in turn starts the child only
    // after fillers_queued, so the child is certain to be the latest arrival.
    parent_running.get_future().wait();
    std::vector<fw::JoinHandle<void>> fillers;
    for (int i = 0; i < 3; ++i)
        fillers.push_back(pool.spawn([&, i] { note("filler " + std::to_string(i)); }));
    fillers_queued.set_value();
    ASSERT_TRUE(finishes_within(60s, [&] {
        parent.join();
        for (auto& f : fillers) f.join();
        child->join();
    }));
    // Holder is released only after the other jobs have ended. Earlier, a second free thread could
    // run fillers side by side and mix up the order.
    release.set_value();
    holder.join();
    EXPECT_EQ(order, (std::vector<std::string>{"child", "filler 0", "filler 1", "filler 2"}));
}
