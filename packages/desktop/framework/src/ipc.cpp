/*
 * Runs page commands and makes sure the caller gets one answer at most, and a failure text if a
 * command ends silently. Both entry points move the resolver out of the invocation, run the
 * command and resolve with its result; an exception goes through answer_failure to a rejection.
 * run_sync does this on the calling thread, while spawn_task hands a coroutine to the workers.
 * Resolver copies nothing: its state moves along, and whichever object holds it last answers on
 * destruction.
 */
#include "versari/fw/ipc.h"

#include <atomic>

#include "versari/fw/error.h"
#include "versari/fw/panic.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/scheme.h"

namespace versari::fw {

struct Resolver::State {
    std::string command;
    Reply reply;
    std::atomic<bool> answered{false};
};

Resolver::Resolver(std::string command, Reply reply) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->reply = std::move(reply);
}

// The call held so far is answered as abandoned before its state is replaced, otherwise its caller
// would wait forever. The self-assignment check keeps a live call from being abandoned by mistake.
Resolver& Resolver::operator=(Resolver&& other) noexcept {
    if (this != &other) {
        abandon();
        state_ = std::move(other.state_);
    }
    return *this;
}

Resolver::~Resolver() { abandon(); }

void Resolver::resolve(Json value) { settle(true, std::move(value)); }
void Resolver::reject(Json value) { settle(false, std::move(value)); }

// A moved-from resolver has no state and counts as answered.
bool Resolver::answered() const { return !state_ || state_->answered.load(); }

void Resolver::settle(bool ok, Json value) {
    // The atomic exchange lets one caller through even when two threads answer at once. The flag
    // is set before the reply runs, so if the reply throws, a later reject does nothing.
    if (!state_ || state_->answered.exchange(true)) return;
    if (state_->reply) state_->reply(ok, std::move(value));
}

void Resolver::abandon() {
    if (!state_ || state_->answered.load()) return;
    try {
        log::get("versari")->error("Command {} ended without answering", page_value(state_->command));
        settle(false, failed_unexpectedly_text(state_->command, "it ended without answering"));
    } catch (...) {
        // A destructor must not throw; the call stays unanswered only if even the reply failed.
    }
}

std::string not_found_text(std::string_view command) {
    return "Command " + page_value(command) + " not found";
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + page_value(command) + " not allowed by ACL";
}

std::string failed_unexpectedly_text(std::string_view command, std::string_view reason) {
    return "Command " + std::string(command) + " failed unexpectedly: " + std::string(reason);
}

bool caller_may_invoke(const Caller& caller) {
    return caller.window_label == "main" && caller.local && is_app_url(caller.page_url);
}

namespace {

std::string reason_of(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// A CommandError is an expected failure: its text goes to the page unchanged and nothing is
// reported. Everything else also reaches the panic hook, and the page gets the "failed
// unexpectedly" wording.
void answer_failure(Resolver& resolver, const std::string& command, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CommandError& e) {
        resolver.reject(e.what());
    } catch (...) {
        panic::report_exception(error);
        resolver.reject(failed_unexpectedly_text(command, reason_of(error)));
    }
}

// The invocation and command are parameters by value so that they live in the coroutine frame: the
// command works on a reference that must survive its suspensions. If the frame is destroyed while
// suspended, the local resolver's destructor still answers.
Task<void> run_command(std::shared_ptr<Invocation> invocation, TaskCommand command) {
    Resolver resolver = std::move(invocation->resolver);
    std::exception_ptr failure;
    try {
        Json value = co_await command(*invocation);
        resolver.resolve(std::move(value));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) answer_failure(resolver, invocation->command, failure);
}

}  // namespace

void run_sync(Invocation invocation, const SyncCommand& command) {
    Resolver resolver = std::move(invocation.resolver);
    try {
        resolver.resolve(command(invocation));
    } catch (...) {
        answer_failure(resolver, invocation.command, std::current_exception());
    }
}

void spawn_task(Invocation invocation, TaskCommand command) {
    // Fetched first, because the next statement moves the handle away with the invocation.
    Runtime& runtime = invocation.handle.runtime();
    auto shared = std::make_shared<Invocation>(std::move(invocation));
    // The join handle is dropped: the task is detached and answers through its resolver.
    (void)runtime.workers().spawn(run_command(std::move(shared), std::move(command)));
}

}  // namespace versari::fw
