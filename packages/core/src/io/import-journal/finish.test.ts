import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { listRecordingsForSong, setRecordingsDatabaseFactory } from '../../audio/recordings';
import type { ProjectBundle } from '../project-file/build';
import { importProjectFile, type ImportBundleInput } from '../project-file/actions';
import type { SongBundle } from '../song-file/format';
import { importSongBundle } from '../song-file/import';
import { setNotificationHandler } from '../../shell/toasts/notify';
import { finishUnfinishedImports, importCutShort, importFinished, type FinishImportDeps } from './finish';
import { setImportJournalFactory, unfinishedImports } from './journal';

// A real service on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

let service: TestService;
let user: TestUser;
beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
}, 90_000);
afterAll(() => service.stop());

// One device's storage, kept across the "crash": the run that dies and the start after it share it.
let recordingsDb: IDBFactory;
let release = () => {};
beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  recordingsDb = new IDBFactory();
  setRecordingsDatabaseFactory(recordingsDb);
  setImportJournalFactory(new IDBFactory());
  release = setNotificationHandler(() => {});
});
afterEach(() => {
  release();
  setRecordingsDatabaseFactory(null);
  setImportJournalFactory(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const ACCOUNT = 'account_1';
const client = () => service.client({ token: user.token });

/** The point where the app dies: the run waits there for ever, as a killed page would never go on. */
function deathPoint() {
  let reached = () => {};
  const at = new Promise<void>((resolve) => (reached = resolve));
  return { at, die: (): Promise<never> => (reached(), new Promise<never>(() => {})) };
}

/** The recordings store as the dying run sees it: the write after the first `landed` never completes. */
function recordingsDyingAfter(landed: number, die: () => Promise<never>) {
  let opened = 0;
  const factory = {
    open: (name: string, version?: number) => {
      if (opened++ < landed) return recordingsDb.open(name, version);
      void die();
      return {} as IDBOpenDBRequest;
    },
  } as IDBFactory;
  setRecordingsDatabaseFactory(factory);
}

const note = (i: number) => ({
  id: `r${i}`,
  label: `Take ${i}`,
  duration: i,
  createdAt: '2026-01-01T00:00:00.000Z',
  mimeType: 'audio/webm',
  data: 'AAEC',
});

let bundles = 0;
function projectBundle(): ProjectBundle {
  bundles += 1;
  return {
    version: 1,
    format: 'versari-project',
    exportedAt: '',
    project: { name: `Tour ${bundles}`, type: 'album' },
    entries: [0, 1, 2].map((position) => ({
      position,
      song: { title: `Song ${position}`, lyrics: `line ${position}` },
      recordings: [0, 1, 2, 3].map((i) => note(position * 4 + i)),
    })),
  };
}

const projectsNamed = async (name: string) =>
  (await client().project.list.query()).filter((p) => p.name.startsWith(name));

/** Each song's voice note labels, as this device holds them. */
async function notesOf(projectId: string) {
  const detail = await client().project.getById.query({ id: projectId });
  return Promise.all(
    detail.songs.map(async (e) => (await listRecordingsForSong(e.song.id)).map((r) => r.label).sort()),
  );
}

const wholeNotes = [
  ['Take 0', 'Take 1', 'Take 2', 'Take 3'],
  ['Take 4', 'Take 5', 'Take 6', 'Take 7'],
  ['Take 10', 'Take 11', 'Take 8', 'Take 9'],
];

const startDeps = (
  importBundle = (input: ImportBundleInput) => client().project.importBundle.mutate(input),
) =>
  ({
    importBundle,
    createSong: (input) => client().song.create.mutate(input),
    localSongState: async (id) => {
      const song = (await client().song.list.query()).find((s) => s.id === id);
      return song ? 'here' : 'absent';
    },
  }) satisfies FinishImportDeps;

describe('a project import the app died in is finished at the next start, once', () => {
  test.each([
    ['before the service was asked', 'before', 0],
    ['after the service made the project but before its answer came', 'unanswered', 0],
    ['after 5 of 12 voice notes were stored', 'notes', 5],
  ] as const)('%s', async (_name, where, landed) => {
    const death = deathPoint();
    const bundle = projectBundle();
    if (where === 'notes') recordingsDyingAfter(landed, death.die);
    void importProjectFile({
      bundle,
      includeRecordings: true,
      accountId: ACCOUNT,
      importBundle: async (input) => {
        if (where === 'before') return death.die();
        const answer = await client().project.importBundle.mutate(input);
        return where === 'unanswered' ? death.die() : answer;
      },
      onProgress: () => {},
    });
    await death.at;
    setRecordingsDatabaseFactory(recordingsDb);

    expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([
      importFinished(bundle.project.name),
    ]);
    const projects = await projectsNamed(bundle.project.name);
    expect(projects.map((p) => [p.name, p.songCount])).toEqual([[bundle.project.name, 3]]);
    expect(await notesOf(projects[0]!.id)).toEqual(wholeNotes);
    expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([]);
  });
});

test('finished with every note but songs this device could not pull yet, it is finished all the same', async () => {
  const death = deathPoint();
  const bundle = projectBundle();
  recordingsDyingAfter(2, death.die);
  void importProjectFile({
    bundle,
    includeRecordings: true,
    accountId: ACCOUNT,
    importBundle: (input) => client().project.importBundle.mutate(input),
    onProgress: () => {},
  });
  await death.at;
  setRecordingsDatabaseFactory(recordingsDb);
  const offlinePull = { ...startDeps(), pullSongs: () => Promise.reject(new Error('pull failed')) };
  expect(await finishUnfinishedImports(ACCOUNT, offlinePull)).toEqual([importFinished(bundle.project.name)]);
});

test('an import that cannot be finished is reported once with the notes it brought', async () => {
  const death = deathPoint();
  const bundle = projectBundle();
  recordingsDyingAfter(5, death.die);
  void importProjectFile({
    bundle,
    includeRecordings: true,
    accountId: ACCOUNT,
    importBundle: (input) => client().project.importBundle.mutate(input),
    onProgress: () => {},
  });
  await death.at;
  setRecordingsDatabaseFactory(recordingsDb);
  const signedOut = service.client({ token: 'not-a-session' });
  vi.spyOn(console, 'error').mockImplementation(() => {});

  const texts = await finishUnfinishedImports(
    ACCOUNT,
    startDeps((input) => signedOut.project.importBundle.mutate(input)),
  );
  expect(texts).toEqual([importCutShort(bundle.project.name, 5, 12)]);
  expect(texts[0]).toBe(
    `The import of “${bundle.project.name}” was cut short: 5 of 12 voice notes were restored.`,
  );
  expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([]);
  expect(await projectsNamed(bundle.project.name)).toHaveLength(1);
});

test('while the service cannot be reached the journal waits for a later start', async () => {
  const death = deathPoint();
  const bundle = projectBundle();
  void importProjectFile({
    bundle,
    includeRecordings: true,
    accountId: ACCOUNT,
    importBundle: () => death.die(),
    onProgress: () => {},
  });
  await death.at;
  const unreachable = service.client({
    token: user.token,
    fetch: () => Promise.reject(new TypeError('fetch failed')),
  });
  expect(
    await finishUnfinishedImports(
      ACCOUNT,
      startDeps((input) => unreachable.project.importBundle.mutate(input)),
    ),
  ).toEqual([]);
  expect(await finishUnfinishedImports('account_2', startDeps())).toEqual([]);
  expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([importFinished(bundle.project.name)]);
  expect(await projectsNamed(bundle.project.name)).toHaveLength(1);
});

test('an import whose answer was lost after the service made it keeps its journal and is finished once', async () => {
  const bundle = projectBundle();
  const run = (importBundle: (input: ImportBundleInput) => Promise<unknown>) =>
    importProjectFile({
      bundle,
      includeRecordings: true,
      accountId: ACCOUNT,
      importBundle,
      onProgress: () => {},
    });
  let sent: ImportBundleInput | null = null;
  await expect(
    run(async (input) => {
      sent = input;
      await client().project.importBundle.mutate(input);
      throw new TypeError('Load failed');
    }),
  ).rejects.toThrow('Load failed');
  expect(await unfinishedImports(ACCOUNT)).toHaveLength(1);

  expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([importFinished(bundle.project.name)]);
  const projects = await projectsNamed(bundle.project.name);
  expect(projects.map((p) => [p.name, p.songCount])).toEqual([[bundle.project.name, 3]]);
  expect(await notesOf(projects[0]!.id)).toEqual(wholeNotes);
  expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([]);
  // Sent once more under the same ids, the import makes nothing new.
  await client().project.importBundle.mutate(sent!);
  expect(await projectsNamed(bundle.project.name)).toHaveLength(1);
});

test('an import that ends, well or not, leaves no journal', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await importProjectFile({
    bundle: projectBundle(),
    includeRecordings: true,
    accountId: ACCOUNT,
    importBundle: (input) => client().project.importBundle.mutate(input),
    onProgress: () => {},
  });
  const refused = { ...projectBundle(), entries: [] };
  await expect(
    importProjectFile({
      bundle: refused,
      includeRecordings: true,
      accountId: ACCOUNT,
      importBundle: () => Promise.reject(new Error('refused')),
      onProgress: () => {},
    }),
  ).rejects.toThrow('refused');
  expect(await unfinishedImports(ACCOUNT)).toEqual([]);
});

describe('a song import the app died in', () => {
  const songBundle: SongBundle = {
    version: 1,
    format: 'versari-song',
    exportedAt: '',
    song: { title: 'File title', lyrics: 'one\ntwo' },
    recordings: [0, 1, 2, 3].map(note),
  };

  async function dieAfterNotes(title: string, landed: number) {
    const death = deathPoint();
    recordingsDyingAfter(landed, death.die);
    let songId = '';
    void importSongBundle(songBundle, { title, includeRecordings: true }, null, {
      accountId: ACCOUNT,
      createSong: (input) => client().song.create.mutate(input),
      openCreated: (song) => void (songId = song.id),
      setProgress: () => {},
      removeImportedRecordingsIfPurged: async () => false,
    });
    await death.at;
    setRecordingsDatabaseFactory(recordingsDb);
    return songId;
  }

  test.each([
    ['before its song was made', 0],
    ['after 2 of its 4 voice notes', 2],
  ])('%s is finished with one song and every note', async (_name, landed) => {
    const title = `Song died ${landed}`;
    await dieAfterNotes(title, landed);
    expect(await finishUnfinishedImports(ACCOUNT, startDeps())).toEqual([importFinished(title)]);
    const songs = (await client().song.list.query()).filter((s) => s.title === title);
    expect(songs).toHaveLength(1);
    expect((await listRecordingsForSong(songs[0]!.id)).map((r) => r.label).sort()).toEqual([
      'Take 0',
      'Take 1',
      'Take 2',
      'Take 3',
    ]);
  });

  test('is reported, not brought back, when its song was deleted meanwhile', async () => {
    const songId = await dieAfterNotes('Deleted since', 3);
    expect(
      await finishUnfinishedImports(ACCOUNT, { ...startDeps(), localSongState: async () => 'deleted' }),
    ).toEqual([importCutShort('Deleted since', 3, 4)]);
    expect(await listRecordingsForSong(songId)).toHaveLength(3);
  });
});
