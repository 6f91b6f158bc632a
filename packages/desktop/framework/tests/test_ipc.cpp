/*
 * Follows a command from a page through a headless Host to its answer: who may call, which plugin
 * or handler takes it, and what comes back when the work throws or is still running as the host
 * goes. A test makes an Invocation whose Resolver reports to an Answers record, dispatches it and
 * waits on that record. A handler takes a call by moving the invocation into run_sync or
 * spawn_task and returning true; false leads to a "not found" rejection. The last test stands
 * apart and checks how JSON nesting is counted.
 */
#include "versari/fw/ipc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "versari/fw/error.h"
#include "versari/fw/host.h"
#include "versari/fw/json.h"
#include "versari/fw/panic.h"

namespace fw = versari::fw;
using namespace std::chrono_literals;

namespace {

// Every answer a call got, and a future for the first. The reply shares the record, so a worker still
// inside it after the test has its answer never writes into the test's stack.
struct Answers {
    // A promise can be set only once, so it carries the first answer while `got` collects each
    // one; a second answer then shows in count() instead of throwing inside the reply.
    struct Record {
        std::mutex mutex;
        std::vector<std::pair<bool, fw::Json>> got;
        std::promise<std::pair<bool, fw::Json>> first;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();

    // Captures the shared pointer and not `this`, so the reply may outlive the Answers object.
    fw::Resolver::Reply reply() {
        return [record = record](bool ok, fw::Json value) {
            std::lock_guard lock(record->mutex);
            // The value is copied here because the next line moves it. The waiter wakes while the
            // mutex is still held, so a count() right after wait() blocks until this answer has
            // been recorded.
            if (record->got.empty()) record->first.set_value({ok, value});
            record->got.emplace_back(ok, std::move(value));
        };
    }
    std::pair<bool, fw::Json> wait() {
        auto f = record->first.get_future();
        if (f.wait_for(30s) != std::future_status::ready) return {false, "<no answer>"};
        return f.get();
    }
    std::size_t count() {
        std::lock_guard lock(record->mutex);
        return record->got.size();
    }
};

fw::Caller main_page() { return {"main", "main", "versari://localhost/index.html", true}; }

// Only the shared record goes into the resolver, not the reference to `answers`. The resolver gets
// the command name as well, because its own rejection quotes it.
fw::Invocation call(std::string command, Answers& answers, fw::Caller caller = main_page(),
                    fw::Json args = fw::Json::object()) {
    fw::Invocation inv;
    inv.command = command;
    inv.payload = std::move(args);
    inv.resolver = fw::Resolver(command, answers.reply());
    inv.caller = std::move(caller);
    return inv;
}

// Lets the main window use the echo plugin and nothing else. An unknown echo command therefore
// passes this check and ends as "not found", while a dialog command is refused by the ACL.
class GrantOpenerOnly final : public fw::PermissionCheck {
  public:
    bool allowed(std::string_view key, const fw::Caller& caller) const override {
        return key.starts_with("plugin:echo|") && caller.window_label == "main";
    }
    bool in_scope(std::string_view, std::string_view) const override { return true; }
};

class EchoPlugin final : public fw::Plugin {
  public:
    std::string_view name() const override { return "echo"; }
    // The command arrives without its "plugin:echo|" prefix. On false the invocation must be left
    // unmoved, since the host still has to reject the call through it.
    bool invoke(std::string_view command, fw::Invocation& inv) override {
        if (command != "say") return false;
        fw::run_sync(std::move(inv), [](const fw::Invocation&) { return fw::Json("said"); });
        return true;
    }
};

// The hook holds `this`, so it is removed before the counter goes. Declare the counter ahead of
// the host: locals are destroyed in reverse order, so the host finishes its tasks while the hook
// can still count. The count is atomic because tasks may fail on other threads.
struct PanicCounter {
    std::atomic<int> count{0};
    PanicCounter() {
        fw::panic::set_hook([this](const fw::panic::PanicInfo&) { ++count; });
    }
    ~PanicCounter() { fw::panic::take_hook(); }
};

std::unique_ptr<fw::Host> make_host(fw::InvokeHandler handler) {
    fw::HostBuilder builder;
    builder.plugin(std::make_unique<EchoPlugin>()).invoke_handler(std::move(handler));
    fw::AppConfig config;
    config.identifier = "com.versari.test";
    config.permissions = std::make_shared<GrantOpenerOnly>();
    return builder.build_headless(std::move(config));
}

}  // namespace

TEST(Dispatch, SenderPluginAndHandlerRules) {
    auto host = make_host([](fw::Invocation& inv) {
        if (inv.command != "client_platform") return false;
        fw::run_sync(std::move(inv), [](const fw::Invocation&) { return fw::Json("linux-x86_64"); });
        return true;
    });
    struct Case {
        std::string command;
        fw::Caller caller;
        bool ok;
        fw::Json value;
    };
    const fw::Caller popup{"popup-1", "popup-1", "versari://localhost/oauth-callback.html", true};
    const fw::Caller remote{"main", "main", "http://127.0.0.1:8000/", false};
    // Differs from main_page() in the URL alone, so the refusal can only come from comparing the
    // whole host name.
    const fw::Caller lookalike{"main", "main", "versari://localhost.evil/index.html", true};
    // Names must match exactly, including case and trailing spaces. The huge name has 5 +
    // 1,000,000 bytes, of which 200 are kept: the 5 in front, with the NUL written as \0, and 195
    // of the c's.
    for (const auto& c : std::vector<Case>{
             {"client_platform", main_page(), true, "linux-x86_64"},
             {"client_platform ", main_page(), false, "Command client_platform  not found"},
             {"Client_platform", main_page(), false, "Command Client_platform not found"},
             {"client_platform", popup, false, "Command client_platform not allowed by ACL"},
             {"client_platform", remote, false, "Command client_platform not allowed by ACL"},
             {"client_platform", lookalike, false, "Command client_platform not allowed by ACL"},
             {"plugin:echo|say", main_page(), true, "said"},
             {"plugin:echo|shout", main_page(), false, "Command plugin:echo|shout not found"},
             {std::string("say\0x", 5) + std::string(1'000'000, 'c'), main_page(), false,
              "Command say\\0x" + std::string(195, 'c') + "… (1000005 bytes) not found"},
             {"plugin:dialog|open", main_page(), false, "Command plugin:dialog|open not allowed by ACL"},
             {"plugin:echo|say", popup, false, "Command plugin:echo|say not allowed by ACL"},
         }) {
        Answers answers;
        host->dispatch(call(c.command, answers, c.caller));
        auto [ok, value] = answers.wait();
        EXPECT_EQ(ok, c.ok) << c.command;
        EXPECT_EQ(value, c.value) << c.command;
        EXPECT_EQ(answers.count(), 1u) << c.command;
    }
}

TEST(Resolver, AnswersOnceAndADroppedResolverRejects) {
    Answers twice;
    {
        fw::Resolver r("pick_folder", twice.reply());
        r.resolve("/home");
        r.reject("late");
    }
    EXPECT_EQ(twice.count(), 1u);
    EXPECT_EQ(twice.wait(), std::make_pair(true, fw::Json("/home")));

    Answers dropped;
    { fw::Resolver r("pick_folder", dropped.reply()); }
    EXPECT_EQ(dropped.wait(),
              std::make_pair(
                  false, fw::Json("Command pick_folder failed unexpectedly: it ended without answering")));
}

TEST(SpawnTask, ThrowingTaskGivesOneRejectionOnePanicAndTheHostLivesOn) {
    PanicCounter panics;
    // Two kinds of failure are told apart: a CommandError is an expected one whose text reaches
    // the page unchanged, while another exception is reported as unexpected and counts as a panic.
    // That is why two throwing commands leave a panic count of 1.
    auto host = make_host([](fw::Invocation& inv) {
        if (inv.command == "whisper_start") {
            fw::spawn_task(std::move(inv), [](const fw::Invocation&) -> fw::Task<fw::Json> {
                throw std::runtime_error("vector index out of range");
                // Not reached, but needed: without a co_return the lambda would not be a
                // coroutine, and the throw would happen while the task is being made rather than
                // when it runs.
                co_return fw::Json();
            });
            return true;
        }
        if (inv.command == "whisper_stop") {
            fw::spawn_task(std::move(inv), [](const fw::Invocation&) -> fw::Task<fw::Json> {
                throw fw::CommandError("State mutex poisoned");
                co_return fw::Json();
            });
            return true;
        }
        fw::spawn_task(std::move(inv),
                       [](const fw::Invocation& i) -> fw::Task<fw::Json> { co_return fw::Json(i.command); });
        return true;
    });

    Answers failing;
    host->dispatch(call("whisper_start", failing));
    EXPECT_EQ(failing.wait(),
              std::make_pair(false, fw::Json("Command whisper_start failed unexpectedly: vector "
                                             "index out of range")));
    Answers expected;
    host->dispatch(call("whisper_stop", expected));
    EXPECT_EQ(expected.wait(), std::make_pair(false, fw::Json("State mutex poisoned")));

    Answers after;
    host->dispatch(call("whisper_dispose", after));
    EXPECT_EQ(after.wait(), std::make_pair(true, fw::Json("whisper_dispose")));
    EXPECT_EQ(failing.count(), 1u);
    EXPECT_EQ(panics.count.load(), 1);
}

TEST(SpawnTask, HandlerThatThrowsBeforeTakingTheCallIsRejectedOnce) {
    PanicCounter panics;
    // Throws while the invocation is still with the host, so it is dispatch that must reject the
    // call and report the panic.
    auto host = make_host([](fw::Invocation&) -> bool { throw std::runtime_error("router broke"); });
    Answers answers;
    host->dispatch(call("pick_folder", answers));
    EXPECT_EQ(answers.wait(),
              std::make_pair(false, fw::Json("Command pick_folder failed unexpectedly: router broke")));
    EXPECT_EQ(answers.count(), 1u);
    EXPECT_EQ(panics.count.load(), 1);
}

TEST(SpawnTask, TaskStillRunningWhenTheHostGoesIsFinishedBeforeItsDestructorReturns) {
    std::promise<void> started;
    // Shared with the task so that, should the host fail to wait, the late store would not write
    // to a dead local.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto host = make_host([&started, finished](fw::Invocation& inv) {
        fw::spawn_task(std::move(inv), [&started, finished](const fw::Invocation&) -> fw::Task<fw::Json> {
            started.set_value();
            // Long enough that the host is being torn down while this task still holds its invocation.
            std::this_thread::sleep_for(100ms);
            finished->store(true);
            co_return fw::Json(true);
        });
        return true;
    });
    Answers answers;
    host->dispatch(call("whisper_dispose", answers));
    // Without this wait the host could be destroyed before the task had begun, and the test would
    // not cover a running task.
    started.get_future().wait();
    host.reset();
    EXPECT_TRUE(finished->load());
    EXPECT_EQ(answers.wait(), std::make_pair(true, fw::Json(true)));
}

TEST(MessageDepth, CountsContainersOutsideStringsOnly) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    // The result is the deepest point reached, not a check that brackets match: "]]]][" gives 1,
    // so stray closers do not push the count below zero. An escaped quote does not end a string,
    // but a quote after an escaped backslash does.
    for (const Case& c : std::vector<Case>{
             {R"({"cmd":"x","args":{}})", 2},
             {R"("[[[[")", 0},
             {R"({"a":"}}}{{{","b":[[1]]})", 3},
             {R"({"a":"\"[[[","b":"\\"})", 1},
             {R"({"a":"\\\"{{"})", 1},
             {std::string(600, '[') + std::string(600, ']'), 600},
             {"]]]][", 1},
             {"", 0},
         }) {
        EXPECT_EQ(versari::fw::json_nesting_depth(c.text), c.depth) << c.text.substr(0, 40);
    }
}
