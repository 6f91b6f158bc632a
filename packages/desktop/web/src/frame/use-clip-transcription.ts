// What both recorders get as `onTranscribeAudio`: the clip transcribed by the host with the account's recording
// preferences, logged with what its answer means; without a speech model it rejects with the text that says so.
// Outside the desktop host there is nothing to ask: null.
import { useCallback } from 'react';

import {
  transcribeClipOrExplain,
  type ClipTranscriptionPrefs,
} from '@versari/core/audio/clip-transcription.ts';
import { useOptionalHostBridge } from '@versari/core/audio/host-bridge.ts';

import type { TranscribeAudio } from './frame-slots';

export function useClipTranscription(prefs: ClipTranscriptionPrefs): TranscribeAudio {
  const bridge = useOptionalHostBridge();
  const { whisperModel, transcriptionLanguage, enableVoiceCommands } = prefs;
  return useCallback(
    async (blob: Blob) => {
      console.info('[App] transcribing a clip of', blob.size, 'bytes on the device');
      if (!bridge) return null;
      const text = await transcribeClipOrExplain(bridge, blob, {
        whisperModel,
        transcriptionLanguage,
        enableVoiceCommands,
      });
      const meaning = text === null ? 'failed or no model' : text === '' ? 'no speech' : 'transcribed';
      console.info('[App] clip transcription:', meaning, text);
      return text;
    },
    [bridge, whisperModel, transcriptionLanguage, enableVoiceCommands],
  );
}
