#pragma once

#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

// The live transcription commands: each answers null, or fails with the one text for the page, and tells
// the page its state only through "stateChange" events.
fw::Task<fw::Json> whisper_initialize(const fw::Invocation& inv);
fw::Task<fw::Json> whisper_start(const fw::Invocation& inv);
fw::Task<fw::Json> whisper_stop(const fw::Invocation& inv);
fw::Task<fw::Json> whisper_dispose(const fw::Invocation& inv);
// {vadEngine, vadFallback}: the detector the last start listens with ("silero" or "energy", null before a
// start) and why not Silero when it was asked for (null when it was not, or when it loaded).
fw::Task<fw::Json> whisper_status(const fw::Invocation& inv);

}  // namespace versari::commands
