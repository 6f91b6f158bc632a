import { expect, test } from 'vitest';

import { toServiceSong, toSong } from './songMapping';

const base = {
  id: 's',
  title: 'T',
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-02T00:00:00.000Z',
};

test.each([
  {
    name: 'nulls become "" and absent fields; a missing deletedAt is null',
    record: { ...base, lyrics: null, bpm: null, key: null, genre: null, metronomeSettings: null },
    expected: { ...base, lyrics: '', deletedAt: null },
  },
  {
    name: 'an empty deletedAt is null; dates become ISO texts',
    record: { ...base, createdAt: new Date('2026-03-04T05:06:07.089Z'), lyrics: 'x', deletedAt: '' },
    expected: { ...base, createdAt: '2026-03-04T05:06:07.089Z', lyrics: 'x', deletedAt: null },
  },
  {
    name: 'values pass through, a trash time included',
    record: {
      ...base,
      lyrics: 'l',
      bpm: 0,
      key: 'C',
      genre: 'pop',
      metronomeSettings: { bpm: 90 },
      deletedAt: new Date('2026-02-01T00:00:00.000Z'),
    },
    expected: {
      ...base,
      lyrics: 'l',
      bpm: 0,
      key: 'C',
      genre: 'pop',
      metronomeSettings: { bpm: 90 },
      deletedAt: '2026-02-01T00:00:00.000Z',
    },
  },
])('toSong: $name', ({ record, expected }) => {
  expect(toSong(record)).toEqual(expected);
});

test('toServiceSong sends bpm 0, drops an empty key and never sends ids, times or the project', () => {
  const song = {
    ...base,
    lyrics: 'l',
    bpm: 0,
    key: '',
    genre: 'folk',
    deletedAt: null,
    _initialProjectId: 'p',
  };
  expect(toServiceSong(song)).toEqual({ title: 'T', lyrics: 'l', bpm: 0, genre: 'folk' });
});
