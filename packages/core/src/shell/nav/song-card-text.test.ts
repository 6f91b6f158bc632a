import { expect, test } from 'vitest';

import { formatSongDate, lyricsPreview } from './song-card-text';

test.each([
  { lyrics: '', preview: 'No lyrics yet…' },
  { lyrics: '\n  \n\t\n', preview: 'No lyrics yet…' },
  { lyrics: 'one line', preview: 'one line' },
  { lyrics: '\n[Verse 1]\n\n  first  \nsecond\nthird', preview: '[Verse 1]\n  first  ' },
])('lyricsPreview($lyrics) -> $preview', ({ lyrics, preview }) => {
  expect(lyricsPreview(lyrics)).toBe(preview);
});

test('formatSongDate: the local calendar date with short month and full year', () => {
  // The suite runs in Europe/Berlin: late evening UTC is already the next day there.
  expect(formatSongDate('2026-03-05T12:00:00.000Z', 'en-US')).toBe('Mar 5, 2026');
  expect(formatSongDate('2026-03-05T23:30:00.000Z', 'en-US')).toBe('Mar 6, 2026');
  expect(formatSongDate('2026-03-05T12:00:00.000Z', 'de-DE')).toBe('5. März 2026');
  expect(formatSongDate('2026-03-05T12:00:00.000Z')).toBe(
    new Date('2026-03-05T12:00:00.000Z').toLocaleDateString(undefined, {
      month: 'short',
      day: 'numeric',
      year: 'numeric',
    }),
  );
  expect(formatSongDate('not a time')).toBe('');
});
