// @vitest-environment happy-dom
import { beforeEach, expect, test } from 'vitest';

import { createDraftJournalStore } from './draftJournalStore';

beforeEach(() => localStorage.clear());

const record = (songId: string, lyrics: string) => ({
  songId,
  title: 'T',
  lyrics,
  writtenAt: '2026-05-02T10:00:00.000Z',
});

test('each account lists only its own records, also when account ids hold colons', () => {
  const plain = createDraftJournalStore('x');
  const colon = createDraftJournalStore('y:x');
  expect(plain.write(record('s', 'of x'))).toBe(true);
  expect(colon.write(record('s', 'of y:x'))).toBe(true);
  expect(plain.write(record('new', 'new of x'))).toBe(true);

  expect(
    plain
      .list()
      .map((r) => r.lyrics)
      .sort(),
  ).toEqual(['new of x', 'of x']);
  expect(colon.list().map((r) => r.lyrics)).toEqual(['of y:x']);
  // The other account's record, found under a name that looks like one of x's songs, stays where it is.
  expect(plain.read('s:y')).toBeNull();
  expect(colon.read('s')?.lyrics).toBe('of y:x');
});

test('a record that fails its schema reads as none and is removed', () => {
  localStorage.setItem('versari_draft_journal:s:x', JSON.stringify({ songId: 's', lyrics: null }));
  expect(createDraftJournalStore('x').list()).toEqual([]);
  expect(localStorage.getItem('versari_draft_journal:s:x')).toBeNull();
});
