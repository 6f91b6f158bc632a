#pragma once

// The host's one managed value: at most one live session behind a lock that stays marked once a holder
// failed ("State mutex poisoned"). Registered empty at start-up; the live commands take it from the state
// store:
//
//   auto& state = inv.handle.state<versari::transcription::TranscriptionState>();
//
// The session, its commands and the exit that stops every loop still running are in session.h.
#include "transcription/session.h"
