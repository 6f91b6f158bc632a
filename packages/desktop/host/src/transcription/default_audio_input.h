#pragma once

#include <memory>

#include "transcription/audio_input.h"

namespace versari::transcription {

// The microphone through PortAudio; or, in test builds only (VERSARI_AUTOMATION) and when the test setting
// VERSARI_TEST_AUDIO_FILE names a WAV file, that file played as a device (VERSARI_TEST_AUDIO_RATE, _CHANNELS
// and _PACE shape it; 48,000 Hz stereo in real time by default). The page has no way to choose the file.
std::shared_ptr<AudioInput> default_audio_input();

}  // namespace versari::transcription
