/*
 * Checks how a panic is described, reported to a hook and turned into an exit code. The hook is
 * one for the process, so a test that replaces it puts the former one back.
 */
#include "versari/fw/panic.h"

#include <gtest/gtest.h>

#include <thread>

namespace fw = versari::fw;

TEST(Panic, DescribeCarriesLocationAndMessage) {
    fw::panic::PanicInfo info{"boom", fw::panic::Location{"src/a.cpp", 12, 5}, "main"};
    EXPECT_EQ(fw::panic::describe(info), "panicked at src/a.cpp:12:5:\nboom");
    // With no message, the colon and line break after the location go too.
    info.message.clear();
    EXPECT_EQ(fw::panic::describe(info), "panicked at src/a.cpp:12:5");
}

TEST(Panic, HookChainSeesThePanicsLocationAndThread) {
    std::vector<fw::panic::PanicInfo> seen;
    auto previous = fw::panic::take_hook();
    // The hook writes to a local vector from the other thread. Joining that thread before reading
    // makes a lock unnecessary.
    fw::panic::set_hook([&](const fw::panic::PanicInfo& info) { seen.push_back(info); });
    std::thread([] {
        fw::panic::set_thread_name("ctx-builder");
        try {
            fw::panic::throw_panic("raised here");
        } catch (...) {
            fw::panic::report_exception(std::current_exception());
        }
    }).join();
    fw::panic::set_hook(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "raised here");
    EXPECT_EQ(seen[0].thread_name, "ctx-builder");
    ASSERT_TRUE(seen[0].location);
    EXPECT_TRUE(seen[0].location->file.ends_with("test_panic.cpp"));
    EXPECT_GT(seen[0].location->line, 0u);
}

TEST(Panic, BacktraceHasFrames) {
    std::string trace = fw::panic::capture_backtrace();
    EXPECT_NE(trace.find("0: "), std::string::npos);
    EXPECT_NE(trace.find('\n'), std::string::npos);
}

// The statement runs in a child process, so neither the handler nor the exit touches this one.
TEST(PanicDeathTest, UncaughtExceptionExitsWith101AfterTheReport) {
    EXPECT_EXIT(
        {
            fw::panic::install_terminate_handler();
            std::thread([] { throw std::runtime_error("escaped the thread"); }).join();
        },
        ::testing::ExitedWithCode(101), "panicked.*escaped the thread");
}
