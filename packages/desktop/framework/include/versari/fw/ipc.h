#pragma once

// Invocations from the page and their answers.
//
// Page side (the bridge script, in the main window's top frame only):
//   window.__VERSARI_IPC__.invoke(name, args)   args: a JSON object, or a Uint8Array/ArrayBuffer as raw
//   bytes;
//                                               returns a Promise resolved with the answer or rejected with
//                                               the error value (a string for host commands)
//   window.__VERSARI_IPC__.listen(event, fn)    fn(payload) for each host event of that name
//   (HostHandle::emit);
//                                               returns the function that stops it
//
// Routing (done by the framework for every message):
//   0. A message nested deeper than 512 levels, larger than 256 MiB or not JSON is answered "Invalid command
//      message: {}" before anything reads it.
//   1. Only the top frame of the window "main", showing a page of versari://localhost, may invoke anything;
//      a call from a frame inside it (whatever it loaded) or from another page is rejected with
//      "Command {} not allowed by ACL".
//   2. "plugin:<plug-in>|<command>": checked with the PermissionCheck (same rejection when refused), then
//   given
//      to that plug-in's `invoke`; a plug-in without that command -> "Command {} not found".
//   3. Any other name goes to the host's invoke handler; false -> "Command {} not found".
//
// Every invocation is answered exactly once: a second answer is ignored, and a Resolver dropped unanswered
// rejects with "Command {} failed unexpectedly: {}". Use `run_sync` / `spawn_task` to run a command so that
// a `CommandError` becomes its text and any other exception is reported as a panic and rejected the same way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "versari/fw/handle.h"
#include "versari/fw/json.h"
#include "versari/fw/permissions.h"
#include "versari/fw/runtime.h"

namespace versari::fw {

using Bytes = std::vector<std::uint8_t>;

class Resolver {
  public:
    // ok: resolve with value, else reject with value. Called once, on any thread.
    using Reply = std::function<void(bool ok, Json value)>;

    Resolver() = default;
    Resolver(std::string command, Reply reply);
    Resolver(Resolver&&) noexcept = default;
    Resolver& operator=(Resolver&& other) noexcept;
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    ~Resolver();

    void resolve(Json value);
    void reject(Json value);
    bool answered() const;

  private:
    struct State;
    void settle(bool ok, Json value);
    void abandon();
    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;
    std::variant<Json, Bytes> payload = Json::object();
    Resolver resolver;
    HostHandle handle;
    Caller caller;

    bool has_bytes() const { return std::holds_alternative<Bytes>(payload); }
};

using InvokeHandler = std::function<bool(Invocation&)>;  // takes the invocation (moves from it) when true
using SyncCommand = std::function<Json(const Invocation&)>;
using TaskCommand = std::function<Task<Json>(const Invocation&)>;

// Runs `command` on the calling thread and answers the invocation with its result.
void run_sync(Invocation invocation, const SyncCommand& command);

// Runs `command` as a detached task on the handle's worker pool and answers when it ends. The invocation
// outlives the command's coroutine, so the command may keep references into it.
void spawn_task(Invocation invocation, TaskCommand command);

// The rejection texts of the routing rules above.
std::string not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);
std::string failed_unexpectedly_text(std::string_view command, std::string_view reason);

// Rule 1: whether this caller may invoke at all.
bool caller_may_invoke(const Caller& caller);

}  // namespace versari::fw
