import { expect, test } from 'vitest';

import { base64ToBytes } from '../io/song-file/base64';
import { saveClipBytes } from './clip-upload';
import { FakeHostBridge } from './host-bridge';

const clipOf = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7) & 255);

/** A host that keeps the slices where they say, as the clip store does, and answers the path after the last. */
function slicingHost(total: number) {
  const stored = new Uint8Array(total);
  let written = 0;
  const bridge = new FakeHostBridge()
    .answer('save_audio_begin', { value: 'clip-1' })
    .answer('save_audio_append', (args) => {
      const bytes = base64ToBytes(String(args?.audioBytes));
      stored.set(bytes, Number(args?.offset));
      written += bytes.length;
      return written === total ? '/run/clips/whisper-1.wav' : null;
    });
  return { bridge, stored };
}

test('a clip of one slice or less goes in one save_audio_temp message', async () => {
  const bridge = new FakeHostBridge().answer('save_audio_temp', { value: '/run/clips/whisper-1.wav' });
  await expect(saveClipBytes(bridge, clipOf(8), 8)).resolves.toBe('/run/clips/whisper-1.wav');
  expect(bridge.commands()).toEqual(['save_audio_temp']);
  expect(base64ToBytes(String(bridge.invokes[0]?.args?.audioBytes))).toEqual(clipOf(8));
});

test('a longer clip goes in slices at their offsets and is the same bytes on the host', async () => {
  const bytes = clipOf(21);
  const { bridge, stored } = slicingHost(21);
  await expect(saveClipBytes(bridge, bytes, 8)).resolves.toBe('/run/clips/whisper-1.wav');
  expect(bridge.invokes[0]).toEqual({ command: 'save_audio_begin', args: { totalBytes: 21 } });
  expect(bridge.invokes.slice(1).map((call) => [call.command, call.args?.clipId, call.args?.offset])).toEqual(
    [
      ['save_audio_append', 'clip-1', 0],
      ['save_audio_append', 'clip-1', 8],
      ['save_audio_append', 'clip-1', 16],
    ],
  );
  expect(stored).toEqual(bytes);
});

test.each([
  [
    'a clip too large, refused before any slice is sent',
    new FakeHostBridge().answer('save_audio_begin', {
      reject: 'Clip too large: 230400045 bytes (at most 230400044)',
    }),
    'Clip save failed: Clip too large: 230400045 bytes (at most 230400044)',
    ['save_audio_begin'],
  ],
  [
    'a slice the host refused, which drops the clip there',
    new FakeHostBridge()
      .answer('save_audio_begin', { value: 'clip-1' })
      .answer(
        'save_audio_append',
        { value: null },
        { reject: 'Clip save failed: a slice at byte 8 overlaps one sent before' },
      ),
    'Clip save failed: a slice at byte 8 overlaps one sent before',
    ['save_audio_begin', 'save_audio_append', 'save_audio_append', 'save_audio_append', 'save_audio_discard'],
  ],
  [
    'a message cut off before it reached the command',
    new FakeHostBridge()
      .answer('save_audio_begin', { value: 'clip-1' })
      .answer('save_audio_append', { reject: 'Invalid command message: unexpected end of input' }),
    'Clip save failed: Invalid command message: unexpected end of input',
    ['save_audio_begin', 'save_audio_append', 'save_audio_append', 'save_audio_discard'],
  ],
  [
    'no path after the last slice',
    new FakeHostBridge()
      .answer('save_audio_begin', { value: 'clip-1' })
      .answer('save_audio_append', { value: null }),
    'Clip save failed: the host did not answer the clip’s path after its last slice',
    ['save_audio_begin', 'save_audio_append', 'save_audio_append', 'save_audio_append', 'save_audio_discard'],
  ],
])('%s: "Clip save failed: <reason>" and the clip is discarded', async (_, bridge, text, commands) => {
  await expect(saveClipBytes(bridge, clipOf(21), 8)).rejects.toThrow(text);
  expect(bridge.commands()).toEqual(commands);
  const discard = bridge.invokes.find((call) => call.command === 'save_audio_discard');
  if (discard) expect(discard.args).toEqual({ clipId: 'clip-1' });
});
