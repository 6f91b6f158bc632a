// Voice notes out of a file into the recordings store, under new ids.
import { newRecordingId, putRecordingOnce, saveRecording, type Recording } from '../../audio/recordings';
import { base64ToBytes } from './base64';
import type { EncodedRecording } from './format';

/** Rejects when the audio is not Base64 or the store refuses it. */
export async function restoreRecording(songId: string, encoded: EncodedRecording): Promise<Recording> {
  return saveRecording(songId, decodedFields(encoded));
}

function decodedFields(encoded: EncodedRecording) {
  return {
    label: encoded.label,
    blob: new Blob([base64ToBytes(encoded.data) as BlobPart], { type: encoded.mimeType }),
    duration: encoded.duration,
    createdAt: encoded.createdAt,
    ...(encoded.transcription ? { transcription: encoded.transcription } : {}),
  };
}

/** The note as it will be stored, under an id fixed now; null (logged) when its audio is not Base64. */
export function decodeRecording(
  songId: string,
  encoded: EncodedRecording,
  logText: string,
): Recording | null {
  try {
    return { id: newRecordingId(), songId, ...decodedFields(encoded) };
  } catch (error) {
    console.error(logText, error);
    return null;
  }
}

/**
 * Stores the decoded notes in order, each once: one already stored under its id (an import finished after it was
 * cut short) counts as restored. A missing or refused one is logged and skipped; `progress` hears after each.
 */
export async function storeDecodedRecordings(
  recordings: readonly (Recording | null)[],
  logText: string,
  progress?: (done: number, restored: number, total: number) => void,
): Promise<number> {
  let restored = 0;
  for (const [index, recording] of recordings.entries()) {
    if (recording) {
      try {
        await putRecordingOnce(recording);
        restored += 1;
      } catch (error) {
        console.error(logText, error);
      }
    }
    progress?.(index + 1, restored, recordings.length);
  }
  return restored;
}
