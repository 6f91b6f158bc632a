// A clip's WAV bytes handed to the host. A short clip goes in one save_audio_temp message; a longer one in
// slices, so that no single message holds the window (the host's and the page's) while tens of megabytes cross.
import { z } from 'zod';

import { blobToBase64 } from '../io/song-file/base64';
import { rejectionText, type HostBridge } from './host-bridge';

/**
 * Raw bytes per message, about 12 s of 16 kHz audio (512 KiB of Base64): the clip bench's best for the time to
 * the saved clip and for the longest wait of other calls meanwhile.
 */
export const CLIP_SLICE_BYTES = 384 * 1024;
/** Slices sent before the first is answered: the host writes one while the next crosses. */
const SLICES_IN_FLIGHT = 2;

const SAVE_FAILED = 'Clip save failed:';

/** A clip the host could not store; its message says why ("Clip save failed: <reason>"). */
export class ClipSaveError extends Error {}

function saveFailed(error: unknown): ClipSaveError {
  const reason = rejectionText(error);
  return new ClipSaveError(reason.startsWith(SAVE_FAILED) ? reason : `${SAVE_FAILED} ${reason}`);
}

const encode = (bytes: Uint8Array) => blobToBase64(new Blob([bytes as BlobPart]));

/**
 * The host's path of the saved clip. Up to two slices are under way at once, the next one encoded meanwhile;
 * the host, which takes them in any order, refuses a clip too large before any slice is sent. Rejects with a `ClipSaveError`, and then no
 * clip file is left.
 */
export async function saveClipBytes(
  bridge: HostBridge,
  bytes: Uint8Array,
  sliceBytes = CLIP_SLICE_BYTES,
): Promise<string> {
  if (bytes.length <= sliceBytes) {
    const audioBytes = await encode(bytes);
    const answer = await bridge.invoke('save_audio_temp', { audioBytes }).catch((error: unknown) => {
      throw saveFailed(error);
    });
    return z.string().parse(answer);
  }
  const sliceAt = (offset: number) => {
    const encoding = encode(bytes.subarray(offset, offset + sliceBytes));
    // Awaited in a later turn; a failure before then must not go unheard.
    encoding.catch(() => {});
    return encoding;
  };
  // The first slice is encoded while the host holds the clip's room.
  let next = sliceAt(0);
  const clipId = z.string().parse(
    await bridge.invoke('save_audio_begin', { totalBytes: bytes.length }).catch((error: unknown) => {
      throw saveFailed(error);
    }),
  );
  try {
    // Only the slice that completes the clip is answered with its path; any of them may be that one.
    const answerOf = async (sent: Promise<unknown>) =>
      z
        .string()
        .nullable()
        .parse(await sent);
    let path: string | null = null;
    const sending: Promise<unknown>[] = [];
    for (let offset = 0; offset < bytes.length; offset += sliceBytes) {
      const audioBytes = await next;
      if (offset + sliceBytes < bytes.length) next = sliceAt(offset + sliceBytes);
      const sent = bridge.invoke('save_audio_append', { clipId, offset, audioBytes });
      sent.catch(() => {});
      sending.push(sent);
      const first = sending.length >= SLICES_IN_FLIGHT ? sending.shift() : undefined;
      if (first) path = (await answerOf(first)) ?? path;
    }
    for (const sent of sending) path = (await answerOf(sent)) ?? path;
    if (path === null) throw new Error('the host did not answer the clip’s path after its last slice');
    return path;
  } catch (error) {
    // The host drops a clip whose slice it refused; a message that never reached the command leaves it.
    await bridge.invoke('save_audio_discard', { clipId }).catch(() => {});
    throw saveFailed(error);
  }
}
