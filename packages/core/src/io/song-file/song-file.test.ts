import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import type { MetronomeSettings } from '../../audio/metronome-settings';
import { listRecordingsForSong, putRecording, setRecordingsDatabaseFactory } from '../../audio/recordings';
import { setNotificationHandler } from '../../shell/toasts/notify';
import { bytesToBase64 } from './base64';
import { buildSongFile, exportSongFile, exportedSongPayload } from './export';
import { formatSongFileName } from './file-name';
import { MAX_SONG_FILE_BYTES, serializeSongBundle, utf8Length, type SongBundle } from './format';
import { parseSongFile } from './parse';
import { restoreRecording } from './restore';

const metronome: MetronomeSettings = {
  enabled: true,
  bpm: 96,
  timeSignatureBeats: 3,
  timeSignatureUnit: 4,
  subdivisionMode: 'eighth',
  soundId: 'woodblock',
  volume: 0.5,
  swingPercent: 10,
  accentPattern: [2, 1, 1],
  audibleDuringRecording: true,
  countInBars: 1,
};

const file = (value: unknown) => JSON.stringify(value);
const song = (extra: Record<string, unknown> = {}) => ({ title: 'North', lyrics: 'la', ...extra });
const recording = (extra: Record<string, unknown> = {}) => ({
  id: 'rec_1',
  label: 'Take',
  duration: 3,
  createdAt: '2026-01-02T03:04:05.000Z',
  mimeType: 'audio/webm',
  data: 'AAEC',
  ...extra,
});
const songFile = (extra: Record<string, unknown> = {}) =>
  file({ version: 1, format: 'versari-song', exportedAt: 'then', song: song(), recordings: [], ...extra });

describe('the song file text', () => {
  test('keeps its key order whatever order the values came in, two-space indented, no final line break', () => {
    const bundle = {
      recordings: [
        {
          transcription: 'hi',
          data: 'AAEC',
          mimeType: 'audio/wav',
          createdAt: 'c',
          duration: 1,
          label: 'L',
          id: 'r',
        },
      ],
      song: { genre: 'folk', key: 'Am', bpm: 92, lyrics: 'la\r\nla', title: 'North' },
      exportedAt: '2026-03-05T09:07:03.000Z',
      format: 'versari-song',
      version: 1,
    } as unknown as SongBundle;
    expect(serializeSongBundle(bundle)).toBe(`{
  "version": 1,
  "format": "versari-song",
  "exportedAt": "2026-03-05T09:07:03.000Z",
  "song": {
    "title": "North",
    "lyrics": "la\\r\\nla",
    "bpm": 92,
    "key": "Am",
    "genre": "folk"
  },
  "recordings": [
    {
      "id": "r",
      "label": "L",
      "duration": 1,
      "createdAt": "c",
      "mimeType": "audio/wav",
      "data": "AAEC",
      "transcription": "hi"
    }
  ]
}`);
  });

  test.each([
    ['metadata included', true, { title: 'T', lyrics: 'l', bpm: 0, key: 'Am', metronomeSettings: metronome }],
    [
      'metadata left out: the metronome block stays',
      false,
      { title: 'T', lyrics: 'l', metronomeSettings: metronome },
    ],
  ])('the payload with %s', (_name, includeMetadata, expected) => {
    const stored = { title: 'T', lyrics: 'l', bpm: 0, key: 'Am', genre: '', metronomeSettings: metronome };
    expect(exportedSongPayload(stored, includeMetadata)).toEqual(expected);
  });

  test('counts UTF-8 bytes as an encoder writes them, lone surrogates included', () => {
    for (const text of ['', 'a', 'é', '€', '😀', 'a😀é', '\ud800', '\udc00x', 'x\ud83d']) {
      expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
    }
  });
});

describe('parseSongFile', () => {
  const refused = (text: string) => {
    const result = parseSongFile(text);
    return result.ok ? 'read' : result.error;
  };
  test.each([
    ['not JSON', '{"version":', "This isn't a valid Versari song file."],
    ['null', 'null', "This isn't a Versari song file."],
    ['a list', '[]', "This isn't a Versari song file."],
    ['a text', '"x"', "This isn't a Versari song file."],
    ['an empty object', '{}', "This isn't a Versari song file."],
    [
      'a project file',
      file({ version: 1, format: 'versari-project', project: {} }),
      "This isn't a Versari song file.",
    ],
    [
      'version 2 as a number',
      songFile({ version: 2 }),
      'This song was exported by a newer version of Versari. Please update to import it.',
    ],
    ['version "2" as a text counts as 0', songFile({ version: '2' }), 'read'],
    ['no song', songFile({ song: undefined }), 'This Versari song file is missing its title or lyrics.'],
    [
      'lyrics not a text',
      songFile({ song: { title: 'a', lyrics: 3 } }),
      'This Versari song file is missing its title or lyrics.',
    ],
    ['an empty title', songFile({ song: song({ title: '' }) }), 'read'],
  ])('%s', (_name, text, expected) => {
    expect(refused(text)).toBe(expected);
  });

  test.each([
    [39, undefined],
    [40, 40],
    [300, 300],
    [301, undefined],
    ['120', undefined],
  ])('tempo %j is kept as %j', (bpm, kept) => {
    const result = parseSongFile(songFile({ song: song({ bpm }) }));
    expect(result.ok ? result.bundle.song.bpm : 'refused').toBe(kept);
  });

  test('keeps known fields only: malformed recordings and metronome blocks go, the rest stays', () => {
    const result = parseSongFile(
      songFile({
        extra: 1,
        song: song({ key: 'Am', genre: 7, metronomeSettings: { ...metronome, bpm: 900 }, mood: 'x' }),
        recordings: [
          recording({ extra: true, transcription: 'words' }),
          recording({ duration: '3' }),
          recording({ mimeType: 'text/html' }),
          recording({ mimeType: 'AUDIO/ogg', transcription: 5 }),
          'not a recording',
        ],
      }),
    );
    expect(result).toEqual({
      ok: true,
      bundle: {
        version: 1,
        format: 'versari-song',
        exportedAt: 'then',
        song: { title: 'North', lyrics: 'la', key: 'Am' },
        recordings: [recording({ transcription: 'words' }), recording({ mimeType: 'AUDIO/ogg' })],
      },
    });
  });

  test('a metronome block that holds is kept in its checked form', () => {
    const result = parseSongFile(songFile({ song: song({ metronomeSettings: { ...metronome, extra: 1 } }) }));
    expect(result.ok && result.bundle.song.metronomeSettings).toEqual(metronome);
  });

  test('the size limit holds as characters and as bytes, at its boundary', () => {
    const cap = 200;
    const sized = (length: number, fill: string) => {
      const base = songFile({ song: song({ lyrics: '' }) });
      return base.replace('"lyrics":""', `"lyrics":"${fill.repeat(length - base.length)}"`);
    };
    expect(parseSongFile(sized(cap, 'a'), cap).ok).toBe(true);
    expect(parseSongFile(sized(cap + 1, 'a'), cap)).toEqual({
      ok: false,
      error: 'This file is too large to import.',
    });
    // Fewer characters than the cap, more bytes.
    expect(parseSongFile(sized(cap - 10, 'é'), cap).ok).toBe(false);
  });

  test('the real limit in one-byte characters: a file of exactly 52,428,800 is read, one more is too large', () => {
    const base = songFile({ song: song({ lyrics: '' }) });
    const exact = base.replace('"lyrics":""', `"lyrics":"${'a'.repeat(MAX_SONG_FILE_BYTES - base.length)}"`);
    expect(exact.length).toBe(MAX_SONG_FILE_BYTES);
    expect(parseSongFile(exact).ok).toBe(true);
    expect(parseSongFile(`${exact} `)).toEqual({ ok: false, error: 'This file is too large to import.' });
  });

  test('the real limit counts bytes: 26,214,401 two-byte characters are too large', () => {
    const text = 'é'.repeat(MAX_SONG_FILE_BYTES / 2 + 1);
    expect(text.length).toBeLessThan(MAX_SONG_FILE_BYTES);
    expect(parseSongFile(text)).toEqual({ ok: false, error: 'This file is too large to import.' });
  });
});

describe('formatSongFileName', () => {
  const date = new Date(2024, 2, 5, 23, 30);
  test.each([
    ['{title} - {bpm}bpm', { title: 'My Song' }, 'My_Song_-_bpm'],
    ['{title} - {bpm}bpm', { title: 'My Song', bpm: 92 }, 'My_Song_-_92bpm'],
    ['{title}', { title: '' }, 'song'],
    ['', { title: 'Plain' }, 'Plain'],
    ['{date}', { title: 'x' }, '2024-03-05'],
    ['{title}', { title: 'a/b\\c:d*e?"f"<g>|h' }, 'abcdefgh'],
    ['{title}', { title: '  __.-Hi   there__--.  ' }, 'Hi_there'],
    ['{title}', { title: '{date} ??' }, '{date}'],
    ['{key} {genre}', { title: 'x' }, 'song'],
  ])('%s with %j gives %s', (template, values, stem) => {
    expect(formatSongFileName(template, { ...values, date })).toBe(stem);
  });
});

describe('export and import of a song', () => {
  let toasts: string[] = [];
  let release = () => {};
  beforeEach(() => {
    vi.stubGlobal('IDBKeyRange', IDBKeyRange);
    setRecordingsDatabaseFactory(new IDBFactory());
    toasts = [];
    release = setNotificationHandler((_kind, message) => void toasts.push(message));
  });
  afterEach(() => {
    release();
    setRecordingsDatabaseFactory(null);
    vi.unstubAllGlobals();
  });

  const prefs = { fileNamingConvention: '{title}', exportIncludeMetadata: true, includeVoiceNotes: true };
  const audio = (bytes: number[], type: string) => new Blob([new Uint8Array(bytes)], { type });

  async function exported(overrides: Partial<Parameters<typeof exportSongFile>[0]> = {}) {
    const saved: { data: string; suggestedName: string }[] = [];
    await exportSongFile({
      songId: 's1',
      isDraft: false,
      song: {
        title: 'Ünïcode 😀',
        lyrics: 'first 𝄞 line\r\nsecond',
        bpm: 92,
        key: 'Am',
        genre: null,
        metronomeSettings: metronome,
      },
      prefs,
      now: new Date('2026-03-05T09:07:03.004Z'),
      save: async (file) => {
        saved.push(file);
        return true;
      },
      ...overrides,
    });
    return saved;
  }

  test('a song with astral and CRLF lyrics, its metronome and two recordings comes back byte for byte', async () => {
    const bytes = [[0, 1, 2, 255, 254], [...Array(70_000).keys()].map((i) => (i * 7) % 256)];
    await putRecording({
      id: 'rec_a',
      songId: 's1',
      label: 'One',
      blob: audio(bytes[0]!, 'audio/mp4'),
      duration: 2,
      createdAt: '2026-01-01T00:00:00.000Z',
      transcription: 'hello',
    });
    await putRecording({
      id: 'rec_b',
      songId: 's1',
      label: 'Two',
      blob: audio(bytes[1]!, ''),
      duration: 5,
      createdAt: '2026-01-02T00:00:00.000Z',
    });
    const [saved] = await exported();
    expect(saved!.suggestedName).toBe('Ünïcode_😀.vrsi');
    expect(toasts).toEqual(['Song exported']);
    const parsed = parseSongFile(saved!.data);
    if (!parsed.ok) throw new Error(parsed.error);
    expect(parsed.bundle.song).toEqual({
      title: 'Ünïcode 😀',
      lyrics: 'first 𝄞 line\r\nsecond',
      bpm: 92,
      key: 'Am',
      metronomeSettings: metronome,
    });
    expect(parsed.bundle.exportedAt).toBe('2026-03-05T09:07:03.004Z');
    for (const encoded of parsed.bundle.recordings) await restoreRecording('s2', encoded);
    const restored = await listRecordingsForSong('s2');
    expect(restored.map((r) => [r.label, r.duration, r.createdAt, r.transcription, r.blob.type])).toEqual([
      ['One', 2, '2026-01-01T00:00:00.000Z', 'hello', 'audio/mp4'],
      ['Two', 5, '2026-01-02T00:00:00.000Z', undefined, 'audio/webm'],
    ]);
    for (const [i, r] of restored.entries()) {
      expect([...new Uint8Array(await r.blob.arrayBuffer())]).toEqual(bytes[i]);
      expect(r.id).not.toMatch(/^rec_[ab]$/);
    }
  });

  test('voice notes and metadata stay out when the preferences say so; drafts and cancelled saves do nothing', async () => {
    await putRecording({
      id: 'rec_a',
      songId: 's1',
      label: 'One',
      blob: audio([1], 'audio/mp4'),
      duration: 2,
      createdAt: 'c',
    });
    const [saved] = await exported({
      prefs: { ...prefs, includeVoiceNotes: false, exportIncludeMetadata: false },
    });
    const parsed = parseSongFile(saved!.data);
    expect(parsed.ok && [parsed.bundle.recordings, parsed.bundle.song]).toEqual([
      [],
      { title: 'Ünïcode 😀', lyrics: 'first 𝄞 line\r\nsecond', metronomeSettings: metronome },
    ]);
    expect(await exported({ isDraft: true })).toEqual([]);
    toasts = [];
    await exported({ save: async () => false });
    expect(toasts).toEqual([]);
  });

  test('a file over the limit is written without its recordings, which a warning says', () => {
    const bundle: SongBundle = {
      version: 1,
      format: 'versari-song',
      exportedAt: 'now',
      song: { title: 'T', lyrics: 'l' },
      recordings: [recording({ data: bytesToBase64(new Uint8Array(300)) })],
    };
    const text = serializeSongBundle(bundle);
    expect(buildSongFile(bundle, text.length)).toEqual({ text, recordingsOmitted: false });
    const cut = buildSongFile(bundle, text.length - 1);
    expect(cut.recordingsOmitted).toBe(true);
    expect(parseSongFile(cut.text)).toMatchObject({
      ok: true,
      bundle: { recordings: [], song: { lyrics: 'l' } },
    });
  });

  test('a file over the limit is saved without any of its recordings, and the warning says so', async () => {
    await putRecording({
      id: 'rec_small',
      songId: 's1',
      label: 'Short take',
      blob: audio([1, 2, 3], 'audio/webm'),
      duration: 1,
      createdAt: '2026-01-01T00:00:00.000Z',
    });
    await putRecording({
      id: 'rec_large',
      songId: 's1',
      label: 'Long take',
      blob: audio(
        [...Array(3000).keys()].map((i) => i % 256),
        'audio/webm',
      ),
      duration: 600,
      createdAt: '2026-01-02T00:00:00.000Z',
    });
    const [saved] = await exported({ cap: 3000 });
    expect(toasts).toEqual([
      'Song exported without its recordings — the file would have exceeded the size limit.',
      'Song exported',
    ]);
    const parsed = parseSongFile(saved!.data, 3000);
    expect(parsed.ok && [parsed.bundle.recordings, parsed.bundle.song.lyrics]).toEqual([
      [],
      'first 𝄞 line\r\nsecond',
    ]);
    toasts = [];
    await exported({ cap: 10_000 });
    expect(toasts).toEqual(['Song exported']);
  });

  test('a recording with broken Base64 fails alone', async () => {
    await expect(restoreRecording('s2', recording({ data: '@@not base64@@' }))).rejects.toThrow();
    await restoreRecording('s2', recording());
    expect(await listRecordingsForSong('s2')).toHaveLength(1);
  });
});
