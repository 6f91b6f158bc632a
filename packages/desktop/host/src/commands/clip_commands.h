#pragma once

#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

// Stores the page's WAV bytes (argument audioBytes) as a private clip file; answers its path. The host's
// transcription::ClipStore keeps what it issued.
fw::Task<fw::Json> save_audio_temp(const fw::Invocation& inv);

// A clip too long for one message, sent in slices: save_audio_begin (totalBytes) holds the clip's size and
// answers its clipId; save_audio_append (clipId, offset, audioBytes as Base64) writes one slice and answers
// the clip's path, as save_audio_temp does, once its last byte is in (null before); save_audio_discard
// (clipId) drops a clip the page gives up on. A failed slice drops the clip: "Clip save failed: {}".
fw::Task<fw::Json> save_audio_begin(const fw::Invocation& inv);
fw::Task<fw::Json> save_audio_append(const fw::Invocation& inv);
fw::Task<fw::Json> save_audio_discard(const fw::Invocation& inv);

// Transcribes a clip that save_audio_temp issued (audioPath) with a model of the model folder (modelName),
// optional language ("auto") and initialPrompt; answers {text, segments} and deletes the clip on success.
fw::Task<fw::Json> transcribe_audio_local(const fw::Invocation& inv);

}  // namespace versari::commands
