#pragma once

// The command router: the host's 19 commands by name, each answered at once on the calling thread ("sync")
// or as a detached task on the worker pool ("task").
//
// Binding a command: put its handler into its row of `command_table` in router.cpp. A handler reads its own
// arguments with fw::args (in the order of its row), returns the JSON answer, and fails with
// fw::CommandError("its text"):
//
//   fw::Task<fw::Json> pick_folder(const fw::Invocation& inv);        // task row
//   fw::Json client_platform(const fw::Invocation& inv);               // sync row
//
// A row without a handler is not handled: the page gets "Command {} not found".

#include <array>
#include <span>
#include <string_view>

#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"

namespace versari::host {

enum class Mode { Sync, Task };

using SyncHandler = fw::Json (*)(const fw::Invocation&);
using TaskHandler = fw::Task<fw::Json> (*)(const fw::Invocation&);

struct CommandRow {
    std::string_view name;
    Mode mode;
    SyncHandler sync = nullptr;
    TaskHandler task = nullptr;

    constexpr bool bound() const { return mode == Mode::Sync ? sync != nullptr : task != nullptr; }
};

extern const std::array<CommandRow, 19> command_table;

// Routes by `table`: whole, case-sensitive names. Takes the invocation (and returns true) only for a bound
// row.
bool route(std::span<const CommandRow> table, fw::Invocation& invocation);

// The host's invoke handler: route(command_table, ...).
bool invoke_handler(fw::Invocation& invocation);

}  // namespace versari::host
