#pragma once

// The host's one managed value: a lock with a poisoned flag over the optional live transcription session.
// Registered empty at start-up; the transcription commands take it from the state store:
//
//   auto& state = inv.handle.state<versari::transcription::TranscriptionState>();

#include <memory>
#include <mutex>

namespace versari::transcription {

// One live session; defined by the transcription engine. Dropping it ends its capture and pipeline.
struct TranscriptionSession;

struct TranscriptionState {
    std::mutex mutex;
    bool poisoned = false;  // set when a holder of the lock failed half-way; then "State mutex poisoned"
    std::shared_ptr<TranscriptionSession> session;
};

}  // namespace versari::transcription
