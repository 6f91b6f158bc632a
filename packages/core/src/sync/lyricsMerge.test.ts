import { expect, test } from 'vitest';

import { mergeLyrics } from './lyricsMerge';

const base = 'Verse one\nline two\nline three\n\nChorus here\nlast line';

test.each([
  {
    what: 'both add a line at the end: theirs, then ours',
    theirs: `${base}\ntheir line`,
    ours: `${base}\nour line`,
    merged: `${base}\ntheir line\nour line`,
  },
  {
    what: 'each changes its own stanza',
    theirs: base.replace('line two', 'line TWO'),
    ours: base.replace('Chorus here', 'Chorus, louder'),
    merged: 'Verse one\nline TWO\nline three\n\nChorus, louder\nlast line',
  },
  {
    what: 'one deletes a line the other left alone',
    theirs: base.replace('line three\n', ''),
    ours: `${base}\nour line`,
    merged: 'Verse one\nline two\n\nChorus here\nlast line\nour line',
  },
  {
    what: 'both made the same change',
    theirs: `${base}\nthe same`,
    ours: `${base}\nthe same`,
    merged: `${base}\nthe same`,
  },
  {
    what: 'both change the same line',
    theirs: base.replace('line two', 'a'),
    ours: base.replace('line two', 'b'),
    merged: null,
  },
  {
    what: 'one changes a line the other deleted',
    theirs: base.replace('line two\n', ''),
    ours: base.replace('line two', 'line 2'),
    merged: null,
  },
])('$what', ({ theirs, ours, merged }) => {
  expect(mergeLyrics(base, theirs, ours)).toBe(merged);
});

test('an empty song both begin: its one empty line changed on both sides', () => {
  expect(mergeLyrics('', 'their first', 'our first')).toBe(null);
});
