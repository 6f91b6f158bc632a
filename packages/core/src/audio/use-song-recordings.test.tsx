// @vitest-environment happy-dom
import { act, useLayoutEffect } from 'react';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import { putRecording, saveRecording, setRecordingsDatabaseFactory, type Recording } from './recordings';
import { useSongRecordings, type SongRecordings } from './use-song-recordings';

let view: Rendered | null = null;
let hook: SongRecordings | null = null;

function Probe({ songId }: { songId: string | null }) {
  const recordings = useSongRecordings(songId);
  useLayoutEffect(() => {
    hook = recordings;
  });
  return null;
}

beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  setRecordingsDatabaseFactory(new IDBFactory());
});
afterEach(() => {
  view?.unmount();
  view = null;
  hook = null;
  setRecordingsDatabaseFactory(null);
  vi.unstubAllGlobals();
});

// Each poll lets React apply what the finished loads set.
const settle = (check: () => void) =>
  vi.waitFor(async () => {
    await act(async () => {});
    check();
  });
const labels = () => hook!.recordings.map((recording) => recording.label);
const blob = () => new Blob(['a'], { type: 'audio/webm' });
const stored = (id: string, songId: string, createdAt: string): Recording => ({
  id,
  songId,
  label: id,
  blob: blob(),
  duration: 1,
  createdAt,
});

test('a song lists newest first by creation time, an imported older take among them by its own time', async () => {
  await putRecording(stored('rec_3', 's1', '2026-06-01T10:00:00.000Z'));
  await putRecording(stored('rec_1', 's1', '2026-06-03T10:00:00.000Z'));
  await putRecording(stored('rec_9', 's2', '2026-06-02T10:00:00.000Z'));
  view = render(<Probe songId="s1" />);
  await settle(() => expect(labels()).toEqual(['rec_1', 'rec_3']));
  // Restored from a song file: a later id, an earlier time.
  await act(() =>
    saveRecording('s1', { label: 'imported', blob: blob(), duration: 2, createdAt: '2026-06-02T00:00:00Z' }),
  );
  await settle(() => expect(labels()).toEqual(['rec_1', 'imported', 'rec_3']));
});

test('a take joins the top of its own song, a take for another song stays out of the list', async () => {
  view = render(<Probe songId="s1" />);
  await act(() => hook!.addRecording(blob(), 'first', 3));
  await act(() => hook!.addRecording(blob(), 'elsewhere', 3, 's2'));
  await act(() => hook!.addRecording(blob(), 'second', 3));
  expect(labels()).toEqual(['second', 'first']);
  const id = hook!.recordings[1]!.id;
  await act(() => hook!.updateTranscription(id, 'hello'));
  expect(hook!.recordings[1]).toMatchObject({ label: 'first', transcription: 'hello' });
  view.rerender(<Probe songId="s2" />);
  await settle(() => expect(labels()).toEqual(['elsewhere']));
  await act(() => hook!.removeRecording(hook!.recordings[0]!.id));
  expect(labels()).toEqual([]);
});

test('without a song the list is empty and a take is not stored', async () => {
  view = render(<Probe songId={null} />);
  expect(await hook!.addRecording(blob(), 'lost', 1)).toBeUndefined();
  expect(labels()).toEqual([]);
});
