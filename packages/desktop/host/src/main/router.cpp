/*
 * Connects the command names the page sends to the functions that answer them. An invocation
 * enters through invoke_handler, route looks its name up in command_table, and the row's mode
 * decides whether the handler is run directly or spawned as a task. The table is constant and
 * route keeps no state of its own, so what happens to a call depends only on the table and the
 * invocation.
 */
#include "main/router.h"

#include <algorithm>

#include "commands/clip_commands.h"
#include "commands/desktop_files.h"
#include "commands/model_commands.h"
#include "commands/system_info.h"
#include "commands/transcription_commands.h"

namespace versari::host {

// clang-format off
const std::array<CommandRow, 19> command_table{{
    {.name = "export_text_file",       .mode = Mode::Task, .task = commands::export_text_file},
    {.name = "pick_folder",            .mode = Mode::Task, .task = commands::pick_folder},
    {.name = "open_log_folder",        .mode = Mode::Sync, .sync = commands::open_log_folder},
    {.name = "get_hardware_info",      .mode = Mode::Task, .task = commands::get_hardware_info},
    {.name = "list_audio_devices",     .mode = Mode::Task, .task = commands::list_audio_devices},
    {.name = "client_platform",        .mode = Mode::Sync, .sync = commands::client_platform},
    {.name = "whisper_initialize",     .mode = Mode::Task, .task = commands::whisper_initialize},
    {.name = "whisper_start",          .mode = Mode::Task, .task = commands::whisper_start},
    {.name = "whisper_stop",           .mode = Mode::Task, .task = commands::whisper_stop},
    {.name = "whisper_dispose",        .mode = Mode::Task, .task = commands::whisper_dispose},
    {.name = "whisper_status",         .mode = Mode::Task, .task = commands::whisper_status},
    {.name = "save_audio_temp",        .mode = Mode::Task, .task = commands::save_audio_temp},
    {.name = "save_audio_begin",       .mode = Mode::Task, .task = commands::save_audio_begin},
    {.name = "save_audio_append",      .mode = Mode::Task, .task = commands::save_audio_append},
    {.name = "save_audio_discard",     .mode = Mode::Task, .task = commands::save_audio_discard},
    {.name = "transcribe_audio_local", .mode = Mode::Task, .task = commands::transcribe_audio_local},
    {.name = "get_available_models",   .mode = Mode::Task, .task = commands::get_available_models},
    {.name = "download_whisper_model", .mode = Mode::Task, .task = commands::download_whisper_model},
    {.name = "cancel_model_download",  .mode = Mode::Task, .task = commands::cancel_model_download},
}};
// clang-format on

bool route(std::span<const CommandRow> table, fw::Invocation& invocation) {
    // A view into the invocation's own string, so it must not be used once the invocation has been
    // moved from below.
    const std::string_view name = invocation.command;
    // A linear search in which the first match wins, so a second row with the same name would
    // never be reached.
    auto row = std::find_if(table.begin(), table.end(), [&](const CommandRow& r) { return r.name == name; });
    // Both refusals come before any move, so the caller still holds an intact invocation when
    // false is returned.
    if (row == table.end() || !row->bound()) return false;
    if (row->mode == Mode::Sync) {
        // bound() has already tested the pointer that belongs to this mode, so neither branch can
        // pass on a null handler. A row that sets the handler of the other mode counts as unbound
        // and never gets here.
        fw::run_sync(std::move(invocation), row->sync);
    } else {
        fw::spawn_task(std::move(invocation), row->task);
    }
    return true;
}

// Fixes the table so that the signature fits the host builder's invoke_handler; route itself
// accepts any span of rows.
bool invoke_handler(fw::Invocation& invocation) { return route(command_table, invocation); }

}  // namespace versari::host
