import fc from 'fast-check';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { listRecordingsForSong, setRecordingsDatabaseFactory } from '../../audio/recordings';
import type { EncodedRecording } from '../song-file/format';
import {
  MAX_PROJECT_BUNDLE_BYTES,
  buildProjectBundle,
  serializeProjectBundle,
  type ProjectBundle,
  type ProjectBundleInput,
} from './build';
import { parseProjectBundle } from './parse';
import { restoreBundleRecordings } from './restore';

const cover = {
  kind: 'gradient',
  gradientFrom: '#A0b0C0',
  gradientTo: '#000000',
  angle: 360,
  glyph: '♪',
} as const;
const rec = (id: string, data = 'AAEC'): EncodedRecording => ({
  id,
  label: id,
  duration: 1,
  createdAt: '2026-01-01T00:00:00.000Z',
  mimeType: 'audio/webm',
  data,
});
const fileOf = (extra: Record<string, unknown>) =>
  JSON.stringify({
    version: 1,
    format: 'versari-project',
    exportedAt: 'then',
    project: { name: 'Road Songs', type: 'album' },
    entries: [],
    ...extra,
  });
const entry = (title: string, extra: Record<string, unknown> = {}) => ({
  song: { title, lyrics: 'la' },
  recordings: [],
  ...extra,
});

describe('the project file text', () => {
  test('is compact JSON in key order, positions as stored and sorted, an emptied value as null', () => {
    const { bundle, byteLength, recordingsOmitted } = buildProjectBundle({
      exportedAt: '2026-03-05T09:07:03.000Z',
      project: { targetCount: null, description: '', type: 'ep', name: 'N', cover },
      entries: [
        {
          position: 7,
          song: { title: 'B', lyrics: 'b', bpm: 0, key: '', genre: 'folk' },
          recordings: [rec('r')],
        },
        {
          position: 2,
          song: { title: 'A', lyrics: 'a\r\n😀' },
          pinned: { versionNumber: 3, lyrics: 'old' },
          recordings: [],
        },
      ],
      includeMetadata: true,
      includeRecordings: true,
    });
    const text = serializeProjectBundle(bundle);
    expect(text).toBe(
      '{"version":1,"format":"versari-project","exportedAt":"2026-03-05T09:07:03.000Z",' +
        '"project":{"name":"N","type":"ep","description":"","cover":{"kind":"gradient","gradientFrom":"#A0b0C0","gradientTo":"#000000","angle":360,"glyph":"♪"},"targetCount":null},' +
        '"entries":[{"position":2,"song":{"title":"A","lyrics":"a\\r\\n😀"},"recordings":[],"pinned":{"versionLabel":"Version 3","lyrics":"old"}},' +
        '{"position":7,"song":{"title":"B","lyrics":"b","bpm":0,"genre":"folk"},"recordings":[{"id":"r","label":"r","duration":1,"createdAt":"2026-01-01T00:00:00.000Z","mimeType":"audio/webm","data":"AAEC"}]}]}',
    );
    expect(byteLength).toBe(new TextEncoder().encode(text).length);
    expect(recordingsOmitted).toBeUndefined();
  });

  test('recordings stay at exactly the cap and all go one byte over it', () => {
    const input: ProjectBundleInput = {
      exportedAt: 'now',
      project: { name: 'N', type: 'other' },
      entries: [0, 1].map((position) => ({
        position,
        song: { title: 'T', lyrics: 'l' },
        recordings: [rec(`r${position}`)],
      })),
      includeMetadata: true,
      includeRecordings: true,
    };
    const full = buildProjectBundle(input).byteLength;
    expect(buildProjectBundle(input, full)).toMatchObject({ byteLength: full });
    expect(buildProjectBundle(input, full).recordingsOmitted).toBeUndefined();
    const cut = buildProjectBundle(input, full - 1);
    expect(cut.recordingsOmitted).toBe('size-cap');
    expect(cut.bundle.entries.map((e) => e.recordings)).toEqual([[], []]);
    expect(buildProjectBundle({ ...input, includeRecordings: false }).bundle.entries[0]!.recordings).toEqual(
      [],
    );
  });
});

describe('parseProjectBundle', () => {
  const refusal = (text: string) => {
    const result = parseProjectBundle(text);
    return result.ok ? 'read' : result.error;
  };
  test.each([
    ['not JSON', 'nope', "This isn't a valid Versari project file."],
    ['null', 'null', "This isn't a Versari project file."],
    ['a list', '[]', "This isn't a Versari project file."],
    ['a text', '"x"', "This isn't a Versari project file."],
    ['an empty object', '{}', "This isn't a Versari project file."],
    [
      'a song file',
      JSON.stringify({ version: 1, format: 'versari-song', song: {} }),
      'This is a single song, not a project. Use "Import Song" instead.',
    ],
    [
      'version 2',
      fileOf({ version: 2 }),
      'This project was exported by a newer version of Versari. Please update to import it.',
    ],
    ['version "2" counts as 0', fileOf({ version: '2' }), 'read'],
    [
      'a blank name',
      fileOf({ project: { name: '   ', type: 'album' } }),
      'This Versari project file is missing its name.',
    ],
    ['no header', fileOf({ project: null }), 'This Versari project file is missing its name.'],
    ['entries not a list: an empty project', fileOf({ entries: {} }), 'read'],
  ])('%s', (_name, text, expected) => {
    expect(refusal(text)).toBe(expected);
  });

  test('orders entries by position, equal ones in file order, and renumbers them from 0', () => {
    const result = parseProjectBundle(
      fileOf({
        entries: [
          entry('five', { position: 5 }),
          entry('two-a', { position: 2 }),
          entry('two-b', { position: 2 }),
          entry('none'),
        ],
      }),
    );
    expect(result.ok && result.bundle.entries.map((e) => [e.position, e.song.title])).toEqual([
      [0, 'two-a'],
      [1, 'two-b'],
      [2, 'none'],
      [3, 'five'],
    ]);
  });

  test('skips and counts entries the service could not take; drops bad header fields and pins, keeping their entries', () => {
    const result = parseProjectBundle(
      fileOf({
        project: {
          name: `  ${'n'.repeat(130)}  `,
          type: 'single',
          description: 'd'.repeat(2100),
          targetCount: 2.5,
          cover: { ...cover, gradientFrom: '#abc' },
        },
        entries: [
          entry(''),
          entry('t'.repeat(256)),
          { song: { title: 'long', lyrics: 'l'.repeat(1_000_001) } },
          entry('key', { song: { title: 'key', lyrics: '', key: 'k'.repeat(51) } }),
          'not an entry',
          entry('kept', {
            pinned: { versionLabel: '  ', lyrics: 'x' },
            recordings: [rec('r'), rec('bad', 3 as unknown as string)],
          }),
          entry('pinned', { pinned: { versionLabel: ` ${'v'.repeat(120)} `, lyrics: 'old' } }),
        ],
      }),
    );
    if (!result.ok) throw new Error(result.error);
    expect(result.skippedEntries).toBe(5);
    expect(result.bundle.project).toEqual({
      name: 'n'.repeat(120),
      type: 'other',
      description: 'd'.repeat(2000),
    });
    expect(result.bundle.entries).toEqual([
      { position: 0, song: { title: 'kept', lyrics: 'la' }, recordings: [rec('r')] },
      {
        position: 1,
        song: { title: 'pinned', lyrics: 'la' },
        recordings: [],
        pinned: { versionLabel: 'v'.repeat(100), lyrics: 'old' },
      },
    ]);
  });

  test.each([
    [0, false],
    [1, true],
    [500, true],
    [501, false],
    [2.5, false],
  ])('a target count of %d is kept: %s', (targetCount, kept) => {
    const result = parseProjectBundle(fileOf({ project: { name: 'N', type: 'book', targetCount, cover } }));
    expect(result.ok && result.bundle.project).toEqual({
      name: 'N',
      type: 'book',
      cover,
      ...(kept ? { targetCount } : {}),
    });
  });

  test('the size limit holds as characters and bytes at an injected cap, and in bytes at the real one', () => {
    const base = fileOf({ project: { name: 'N', type: 'other', description: '' } });
    const sized = (length: number, fill: string) =>
      base.replace('"description":""', `"description":"${fill.repeat(length - base.length)}"`);
    expect(parseProjectBundle(sized(300, 'a'), 300).ok).toBe(true);
    expect(parseProjectBundle(sized(301, 'a'), 300)).toEqual({
      ok: false,
      error: 'This project file is too large to import.',
    });
    expect(parseProjectBundle(sized(290, 'é'), 300).ok).toBe(false);
    expect(parseProjectBundle('é'.repeat(MAX_PROJECT_BUNDLE_BYTES / 2 + 1))).toEqual({
      ok: false,
      error: 'This project file is too large to import.',
    });
  });

  test('the real limit in one-byte characters: 262,144,001 are too large', () => {
    // Parsing a file at the limit is timed in chromium by the project file benchmark.
    expect(parseProjectBundle('a'.repeat(MAX_PROJECT_BUNDLE_BYTES + 1))).toEqual({
      ok: false,
      error: 'This project file is too large to import.',
    });
  });

  test('reads back every valid bundle it writes', () => {
    const text = fc.string({ unit: 'grapheme', maxLength: 20 });
    const payload = fc.record(
      {
        title: fc.string({ unit: 'grapheme', minLength: 1, maxLength: 30 }).filter((t) => t.length <= 255),
        lyrics: fc.string({ unit: 'grapheme', maxLength: 200 }),
        bpm: fc.integer({ min: 40, max: 300 }),
        key: fc.string({ maxLength: 50 }),
        genre: fc.string({ maxLength: 100 }),
      },
      { requiredKeys: ['title', 'lyrics'] },
    );
    const recording = fc.record(
      {
        id: text,
        label: text,
        duration: fc.integer({ min: 0, max: 10_000 }),
        createdAt: text,
        mimeType: fc.constantFrom('audio/webm', 'audio/mp4', 'audio/wav'),
        data: fc.base64String({ maxLength: 40 }),
        transcription: fc.string({ minLength: 1, maxLength: 40 }),
      },
      { requiredKeys: ['id', 'label', 'duration', 'createdAt', 'mimeType', 'data'] },
    );
    const bundle = fc.record({
      project: fc.record(
        {
          name: fc.string({ minLength: 1, maxLength: 120 }).filter((n) => n.trim() === n && n !== ''),
          type: fc.constantFrom('album', 'ep', 'mixtape', 'book', 'setlist', 'other' as const),
          description: fc.string({ maxLength: 100 }),
          targetCount: fc.integer({ min: 1, max: 500 }),
        },
        { requiredKeys: ['name', 'type'] },
      ),
      entries: fc.array(
        fc.record(
          {
            song: payload,
            recordings: fc.array(recording, { maxLength: 2 }),
            pinned: fc.record({
              versionLabel: fc.integer({ min: 1, max: 999 }).map((n) => `Version ${n}`),
              lyrics: text,
            }),
          },
          { requiredKeys: ['song', 'recordings'] },
        ),
        { maxLength: 5 },
      ),
    });
    fc.assert(
      fc.property(bundle, ({ project, entries }) => {
        const written: ProjectBundle = {
          version: 1,
          format: 'versari-project',
          exportedAt: '2026-01-01T00:00:00.000Z',
          project,
          entries: entries.map((e, position) => ({ position, ...e })),
        };
        expect(parseProjectBundle(serializeProjectBundle(written))).toEqual({
          ok: true,
          skippedEntries: 0,
          bundle: written,
        });
      }),
    );
  });
});

describe('restoreBundleRecordings', () => {
  beforeEach(() => {
    vi.stubGlobal('IDBKeyRange', IDBKeyRange);
    setRecordingsDatabaseFactory(new IDBFactory());
  });
  afterEach(() => {
    setRecordingsDatabaseFactory(null);
    vi.unstubAllGlobals();
  });

  test('puts each entry’s recordings on the song made for it; a broken one is skipped and reported like the rest', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bundle: ProjectBundle = {
      version: 1,
      format: 'versari-project',
      exportedAt: '',
      project: { name: 'N', type: 'other' },
      entries: [
        { position: 0, song: { title: 'A', lyrics: '' }, recordings: [rec('a1'), rec('a2', '@@')] },
        { position: 1, song: { title: 'B', lyrics: '' }, recordings: [rec('b1')] },
      ],
    };
    const reports: [number, number][] = [];
    const saved = await restoreBundleRecordings(
      bundle,
      [
        { position: 1, createdSongId: 'new-b' },
        { position: 0, createdSongId: 'new-a' },
      ],
      (done, total) => reports.push([done, total]),
    );
    expect(saved).toBe(2);
    expect(reports).toEqual([
      [0, 3],
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
    expect((await listRecordingsForSong('new-a')).map((r) => r.label)).toEqual(['a1']);
    expect((await listRecordingsForSong('new-b')).map((r) => r.label)).toEqual(['b1']);
    expect(logged).toHaveBeenCalledWith(
      'Failed to restore a recording during project import',
      expect.anything(),
    );
    logged.mockRestore();
  });
});
