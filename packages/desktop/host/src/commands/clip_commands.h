#pragma once

#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

// Stores the page's WAV bytes (argument audioBytes) as a private clip file; answers its path. The host's
// transcription::ClipStore keeps what it issued.
fw::Task<fw::Json> save_audio_temp(const fw::Invocation& inv);

// Transcribes a clip that save_audio_temp issued (audioPath) with a model of the model folder (modelName),
// optional language ("auto") and initialPrompt; answers {text, segments} and deletes the clip on success.
fw::Task<fw::Json> transcribe_audio_local(const fw::Invocation& inv);

}  // namespace versari::commands
