// Voice notes out of a file into the recordings store, under new ids.
import { saveRecording, type Recording } from '../../audio/recordings';
import { base64ToBytes } from './base64';
import type { EncodedRecording } from './format';

/** Rejects when the audio is not Base64 or the store refuses it. */
export async function restoreRecording(songId: string, encoded: EncodedRecording): Promise<Recording> {
  const blob = new Blob([base64ToBytes(encoded.data) as BlobPart], { type: encoded.mimeType });
  return saveRecording(songId, {
    label: encoded.label,
    blob,
    duration: encoded.duration,
    createdAt: encoded.createdAt,
    ...(encoded.transcription ? { transcription: encoded.transcription } : {}),
  });
}
