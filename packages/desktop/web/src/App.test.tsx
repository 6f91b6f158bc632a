// @vitest-environment happy-dom
// The frame over the real song store (in-memory IndexedDB), the real editor and a real service on loopback.
import { dirname, join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { QueryClientProvider } from '@tanstack/react-query';
import { TRPCClientError } from '@trpc/client';
import Dexie, { type DexieOptions } from 'dexie';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { HostBridgeProvider } from '@versari/core/audio/host-bridge.ts';
import { setRecordingsDatabaseFactory } from '@versari/core/audio/recordings.ts';
import { setImportJournalFactory } from '@versari/core/io/import-journal/journal.ts';
import { defaultPreferences, type Preferences } from '@versari/core/prefs/index.ts';
import { forgetGoalsTracker, getGoalsTracker } from '@versari/core/shell/goals/index.ts';
import { lastSongIdKey, preferencesKey } from '@versari/core/storage/accountScope.ts';
import { freshIndexedDb } from '@versari/core/storage/testing.ts';
import { MemoryLockManager } from '@versari/core/sync/memoryLocks.ts';
import { accountPreparations } from '@versari/core/sync/preparation.ts';
import type { SongProcedures } from '@versari/core/sync/songTransport.ts';

import type * as Api from '@versari/core/api/index.ts';
import type * as Session from '@versari/core/shell/session/index.ts';
import type * as Gate from '@versari/core/sync/AccountSyncGate.tsx';

import type { App as AppComponent, AppProps } from './App';
import type { FrameSlots, PanelSlotProps, SettingsSlotProps, ViewSlotProps } from './frame/frame-slots';
import { SONG_LOADING, SONG_NOT_FOUND } from './frame/SongArrival';
import { frameworkHostBridge } from './host-bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// Each test talks to a real service and database several times over.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 30_000 });

// The page's service client reads its address when its module loads: the modules come in after the service.
let service: TestService;
let modules: { App: typeof AppComponent; api: typeof Api; gate: typeof Gate; session: typeof Session };
beforeAll(async () => {
  service = await startTestService();
  globalThis.__VERSARI_CONFIG__ = { apiBaseUrl: service.url };
  modules = {
    App: (await import('./App')).App,
    api: await import('@versari/core/api/index.ts'),
    gate: await import('@versari/core/sync/AccountSyncGate.tsx'),
    session: await import('@versari/core/shell/session/index.ts'),
  };
});
afterAll(() => service.stop());

let idb: DexieOptions;
let locks: MemoryLockManager;
beforeEach(() => {
  idb = freshIndexedDb();
  locks = new MemoryLockManager();
  setRecordingsDatabaseFactory(idb.indexedDB as IDBFactory);
  setImportJournalFactory(idb.indexedDB as IDBFactory);
  vi.stubGlobal('IDBKeyRange', idb.IDBKeyRange);
  // Live queries run only where Dexie sees an IndexedDB of the page's own.
  Dexie.dependencies.indexedDB = idb.indexedDB as IDBFactory;
  Dexie.dependencies.IDBKeyRange = idb.IDBKeyRange as typeof IDBKeyRange;
  localStorage.clear();
  sessionStorage.clear();
  accountPreparations.clear();
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.unstubAllGlobals();
});

interface Mounted {
  container: HTMLElement;
  onSignedOut: ReturnType<typeof vi.fn>;
  unmount(): void;
}
let view: Mounted | null = null;

function storePreferences(user: TestUser, change: (p: Preferences) => void) {
  const preferences = defaultPreferences();
  change(preferences);
  localStorage.setItem(preferencesKey(user.id), JSON.stringify(preferences));
}

/** The frame for a signed-in user, as the root mounts it, with the gate on this test's private storage. */
async function mountApp(
  user: TestUser,
  options: { slots?: FrameSlots; songSyncDeps?: AppProps['songSyncDeps'] } = {},
) {
  const { App, api, gate, session } = modules;
  session.login(user.token, { id: user.id, email: user.email }, true);
  const container = document.createElement('div');
  document.body.append(container);
  const root: Root = createRoot(container);
  const onSignedOut = vi.fn();
  await act(async () =>
    root.render(
      <api.trpc.Provider client={api.trpcClient} queryClient={api.queryClient}>
        <QueryClientProvider client={api.queryClient}>
          <HostBridgeProvider bridge={frameworkHostBridge}>
            <gate.AccountSyncGate
              accountId={user.id}
              onSignedOut={onSignedOut}
              client={service.client({ token: user.token }) as never}
              preparationOptions={{ dexie: idb, locks }}
            >
              <App accountId={user.id} slots={options.slots} songSyncDeps={options.songSyncDeps} />
            </gate.AccountSyncGate>
          </HostBridgeProvider>
        </QueryClientProvider>
      </api.trpc.Provider>,
    ),
  );
  view = {
    container,
    onSignedOut,
    unmount: () => {
      act(() => root.unmount());
      container.remove();
      api.queryClient.clear();
    },
  };
  await until(() => $('.app-container') !== null, 'the frame');
  return view;
}

const $ = <T extends Element = HTMLElement>(selector: string) =>
  view?.container.querySelector<T>(selector) ?? null;
const screenText = () => view?.container.textContent ?? '';

async function until(check: () => boolean, what: string) {
  // Generous: a loaded machine takes its time over the service and the database, never the test's verdict.
  const deadline = Date.now() + 20_000;
  while (!check() && Date.now() < deadline) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: ${screenText().slice(0, 400)})`);
}

function type(selector: string, value: string) {
  const el = $<HTMLInputElement | HTMLTextAreaElement>(selector)!;
  act(() => {
    const proto = Object.getPrototypeOf(el) as object;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function click(selector: string) {
  const el = $(selector);
  if (!el) throw new Error(`no ${selector} (screen: ${screenText().slice(0, 400)})`);
  await act(async () => el.click());
}

const buttonByText = (text: string) =>
  [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === text) ?? null;

/** Writes a new song from the songs home and creates it. */
async function createSong(title: string, lyrics: string) {
  await click('.ysp-new-btn');
  await until(() => $('#song-title-input') !== null, 'the editor');
  type('#song-title-input', title);
  type('.lyrics-textarea', lyrics);
  await act(async () => buttonByText('Create')!.click());
  await until(() => buttonByText('Save') !== null, 'the created song');
}

const localSongs = async (user: TestUser) => {
  const account = await accountPreparations.get(user.id)!.prepared;
  return account.account.db.songs.toArray();
};

function refusingCreate(code: string, message: string, refuse: { on: boolean }): SongProcedures {
  return {
    create: (input) =>
      refuse.on
        ? Promise.reject(TRPCClientError.from({ error: { code: -32600, message, data: { code } } }))
        : currentClient().song.create.mutate(input),
    update: (input) => currentClient().song.update.mutate(input),
    delete: (input) => currentClient().song.delete.mutate(input),
    listChangedSince: (input) => currentClient().song.listChangedSince.query(input),
  };
}
let clientUser: TestUser;
const currentClient = () => service.client({ token: clientUser.token });

describe('saving', () => {
  test('a new song: counted once, opened, and found by the next start', async () => {
    const user = await service.createUser();
    storePreferences(user, (p) => {
      p.notifications.autoSaveNotification = true;
      p.notifications.versionSavedNotification = true;
      p.general.startupBehavior = 'last-song';
    });
    await mountApp(user);
    await until(() => screenText().includes('Write your first lyric'), 'the empty songs home');
    await createSong('Morning', 'sun comes up\nover the hill\n');
    expect(screenText()).toContain('Song saved');
    expect((await localSongs(user)).map((s) => s.title)).toEqual(['Morning']);
    expect(getGoalsTracker(user.id).getTotalWords()).toBe(6);
    expect(localStorage.getItem(lastSongIdKey(user.id))).toBe((await localSongs(user))[0]!.id);

    type('.lyrics-textarea', 'sun comes up\nover the hill\nand the day begins\n');
    await act(async () => buttonByText('Save')!.click());
    await until(() => screenText().includes('Changes recorded in version history'), 'the stored save');
    expect(getGoalsTracker(user.id).getTotalWords()).toBe(10);

    view!.unmount();
    forgetGoalsTracker(user.id);
    accountPreparations.clear();
    await mountApp(user);
    await until(
      () => $<HTMLTextAreaElement>('.lyrics-textarea')?.value.includes('the day begins') === true,
      'last song',
    );
  });

  test('with backups on every save, the first save and a later one appear as backups in the export', async () => {
    const user = await service.createUser();
    const backupFolder = join(dirname(service.databasePath), 'on-save backups');
    storePreferences(user, (p) => {
      p.sync.backupFrequency = 'on-save';
      p.sync.backupProvider = 'local';
      p.sync.backupLocationPath = backupFolder;
    });
    await mountApp(user);
    await until(() => screenText().includes('Write your first lyric'), 'the empty songs home');
    const backups = async () =>
      ((await service.client({ token: user.token }).user.exportMyData.query()) as { backups: unknown[] })
        .backups;
    let seen: unknown[] = [];
    const untilBackups = async (count: number) => {
      const deadline = Date.now() + 30_000;
      while (seen.length < count && Date.now() < deadline) {
        await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
        seen = await backups();
      }
      expect(seen).toHaveLength(count);
    };
    await createSong('Morning', 'sun comes up\n');
    const [song] = await localSongs(user);
    await untilBackups(1);
    type('.lyrics-textarea', 'sun comes up\nover the hill\n');
    await act(async () => buttonByText('Save')!.click());
    await untilBackups(2);
    expect(seen).toEqual([
      expect.objectContaining({ songId: song!.id, provider: 'local', basePath: backupFolder }),
      expect.objectContaining({
        songId: song!.id,
        song: expect.objectContaining({ lyrics: 'sun comes up\nover the hill\n' }),
      }),
    ]);
  });

  test('a blank title is refused before anything is stored or counted', async () => {
    const user = await service.createUser();
    await mountApp(user);
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await click('.ysp-new-btn');
    type('#song-title-input', '   ');
    type('.lyrics-textarea', 'words here');
    expect(buttonByText('Create')?.disabled).toBe(true);
    expect(await localSongs(user)).toEqual([]);
    expect(getGoalsTracker(user.id).getTotalWords()).toBe(0);
  });

  test.each([
    ['FORBIDDEN', 'Your plan allows three songs.', 'Your plan allows three songs.'],
    ['BAD_REQUEST', 'title: too long', 'Could not save this song.'],
  ])(
    'a create refused with %s keeps the draft; the next accepted one counts once',
    async (code, message, shown) => {
      const user = await service.createUser();
      clientUser = user;
      const refuse = { on: true };
      await mountApp(user, { songSyncDeps: { procedures: refusingCreate(code, message, refuse) } });
      await until(() => $('.ysp-new-btn') !== null, 'the songs home');
      await click('.ysp-new-btn');
      type('#song-title-input', 'Night');
      type('.lyrics-textarea', 'stars out tonight');
      await act(async () => buttonByText('Create')!.click());
      await until(() => screenText().includes(shown), 'the refusal');
      expect($<HTMLTextAreaElement>('.lyrics-textarea')!.value).toBe('stars out tonight\n');
      expect(buttonByText('Create')).not.toBeNull();
      expect(getGoalsTracker(user.id).getTotalWords()).toBe(0);

      refuse.on = false;
      await until(() => buttonByText('Create')?.disabled === false, 'the save to settle');
      await act(async () => buttonByText('Create')!.click());
      await until(() => buttonByText('Save') !== null, 'the created song');
      expect(getGoalsTracker(user.id).getTotalWords()).toBe(3);
      expect((await localSongs(user)).map((s) => s.title)).toEqual(['Night']);
    },
  );
});

/** Where a song's kept edits lie in local storage, as the journal writes them. */
const journalKey = (user: TestUser, songId: string) => `versari_draft_journal:${songId}:${user.id}`;

/** Edits a previous run kept for `songId` and did not save. */
function keepEdits(
  user: TestUser,
  songId: string,
  edits: { title: string; lyrics: string; writtenAt?: Date },
) {
  localStorage.setItem(
    journalKey(user, songId),
    JSON.stringify({
      songId,
      accountId: user.id,
      title: edits.title,
      lyrics: edits.lyrics,
      writtenAt: (edits.writtenAt ?? new Date()).toISOString(),
    }),
  );
}

/** A song stored by a run that has ended since: the app unmounted, its account's preparation forgotten. */
async function storedByEndedRun(user: TestUser, title: string, lyrics: string) {
  await mountApp(user);
  await until(() => $('.ysp-new-btn') !== null, 'the songs home');
  await createSong(title, lyrics);
  const [song] = await localSongs(user);
  view!.unmount();
  accountPreparations.clear();
  return song!;
}

describe('start-up', () => {
  test.each([
    ['new-song', 'editor'],
    ['home', 'home'],
    ['recent-songs', 'home'],
    ['last-song', 'home'],
  ] as const)('%s shows the %s', async (behavior, shown) => {
    const user = await service.createUser();
    storePreferences(user, (p) => (p.general.startupBehavior = behavior));
    // A stale id names no local song: nothing opens.
    localStorage.setItem(lastSongIdKey(user.id), 'song_gone');
    await mountApp(user);
    await until(() => $('.lyrics-textarea') !== null || screenText().includes('Your Songs'), 'a view');
    await until(
      () => (shown === 'editor' ? $('.lyrics-textarea') !== null : $('.ysp-panel') !== null),
      `the ${shown}`,
    );
    if (shown === 'editor') expect(buttonByText('Create')).not.toBeNull();
  });

  test('runs once: a later change of the preference opens nothing', async () => {
    const user = await service.createUser();
    const settings: { update?: SettingsSlotProps['onUpdateSection'] } = {};
    function Settings(props: SettingsSlotProps) {
      settings.update = props.onUpdateSection;
      return null;
    }
    await mountApp(user, { slots: { views: {}, panels: {}, settings: Settings } });
    // The start-up has run once the local list has loaded.
    await until(() => screenText().includes('Write your first lyric'), 'the loaded songs home');
    await act(async () => settings.update!('general', { startupBehavior: 'new-song' }));
    await createSong('After', 'a line');
    await click('.editor-back');
    await until(() => $('.ysp-panel') !== null, 'the songs home again');
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect($('.lyrics-textarea')).toBeNull();
  });

  test('edits a previous run kept for a stored song open that song, unsaved, with the notice', async () => {
    const user = await service.createUser();
    const song = await storedByEndedRun(user, 'Kept', 'saved line');
    keepEdits(user, song.id, {
      title: 'Kept',
      lyrics: 'saved line\ntyped before the crash',
      writtenAt: new Date(Date.now() + 1000),
    });
    await mountApp(user);
    await until(
      () => $<HTMLTextAreaElement>('.lyrics-textarea')?.value === 'saved line\ntyped before the crash',
      'the kept edits',
    );
    expect(screenText()).toContain('Recovered unsaved changes to “Kept”.');
    expect($('.save-state')!.textContent).toBe('Unsaved changes');
  });

  test('kept edits of a song deleted meanwhile come back as a new song', async () => {
    const user = await service.createUser();
    keepEdits(user, 'song_gone', { title: 'Gone', lyrics: 'words of a deleted song' });
    await mountApp(user);
    await until(
      () => $<HTMLTextAreaElement>('.lyrics-textarea')?.value === 'words of a deleted song',
      'the kept edits',
    );
    expect(screenText()).toContain('Recovered an unsaved new song.');
    expect($<HTMLInputElement>('#song-title-input')!.value).toBe('Gone');
    expect(buttonByText('Create')).not.toBeNull();
    expect(localStorage.getItem(journalKey(user, 'song_gone'))).toBeNull();
  });

  test('damaged kept edits are named, by their song where it is known, not dropped without a word', async () => {
    const user = await service.createUser();
    const song = await storedByEndedRun(user, 'Kept', 'saved line');
    // Cut off in the middle of a write, and one that is no record at all.
    localStorage.setItem(journalKey(user, song.id), '{"songId":"');
    localStorage.setItem(journalKey(user, 'new'), JSON.stringify({ songId: 'new' }));
    await mountApp(user);
    await until(() => screenText().includes('were damaged'), 'the notices');
    expect(screenText()).toContain(
      'Unsaved changes to “Kept” kept on this computer were damaged and could not be recovered.',
    );
    expect(screenText()).toContain(
      'Unsaved changes kept on this computer were damaged and could not be recovered.',
    );
    expect(localStorage.getItem(journalKey(user, song.id))).toBeNull();
  });

  test('kept edits of a song this device lost but the account holds go back into that song', async () => {
    // As after a damaged songs database was rebuilt: the record is here, the song only in the account.
    const user = await service.createUser();
    await service
      .client({ token: user.token })
      .song.create.mutate({ id: 'song_rebuilt', title: 'Harbor Lights', lyrics: 'first line' });
    keepEdits(user, 'song_rebuilt', {
      title: 'Harbor Lights',
      lyrics: 'first line\nunsaved line',
      writtenAt: new Date(Date.now() + 1000),
    });
    await mountApp(user);
    await until(
      () => $<HTMLTextAreaElement>('.lyrics-textarea')?.value === 'first line\nunsaved line',
      'the kept edits',
    );
    expect(screenText()).toContain('Recovered unsaved changes to “Harbor Lights”.');
    expect(buttonByText('Create')).toBeNull();
    expect($('.save-state')!.textContent).toBe('Unsaved changes');
  });
});

describe('deleting', () => {
  test('a delete from the songs home asks with the trash texts and removes only that card', async () => {
    const user = await service.createUser();
    await mountApp(user);
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('First', 'one');
    await click('.editor-back');
    await createSong('Second', 'two');
    await click('.editor-back');
    await until(
      () => view!.container.querySelectorAll('[data-testid="songs.sidebar.item"]').length === 2,
      'cards',
    );
    // Cards come in the local store's order (by id), so find the one by its title.
    const first = [...view!.container.querySelectorAll('[data-testid="songs.sidebar.item"]')].find(
      (card) => card.querySelector('.song-pill-title')?.textContent === 'First',
    )!;
    await act(async () => first.querySelector<HTMLElement>('.song-pill-delete')!.click());
    expect(screenText()).toContain('Move "First" to Recently Deleted?');
    await act(async () => buttonByText('Move to Recently Deleted')!.click());
    await until(
      () => view!.container.querySelectorAll('[data-testid="songs.sidebar.item"]').length === 1,
      'one card',
    );
    expect(screenText()).toContain('Second');
  });

  test('with the confirmation off a delete runs at once; a cancelled one deletes nothing', async () => {
    const user = await service.createUser();
    const settings: { update?: SettingsSlotProps['onUpdateSection'] } = {};
    function Settings(props: SettingsSlotProps) {
      settings.update = props.onUpdateSection;
      return null;
    }
    await mountApp(user, { slots: { views: {}, panels: {}, settings: Settings } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Stays', 'one');
    await click('.editor-back');
    await createSong('Goes', 'two');
    await click('.editor-back');
    const cards = () => [...view!.container.querySelectorAll('[data-testid="songs.sidebar.item"]')];
    const card = (title: string) =>
      cards().find((c) => c.querySelector('.song-pill-title')?.textContent === title)!;
    await until(() => cards().length === 2, 'cards');

    await act(async () => card('Stays').querySelector<HTMLElement>('.song-pill-delete')!.click());
    expect(screenText()).toContain('Move "Stays" to Recently Deleted?');
    await act(async () => buttonByText('Cancel')!.click());
    expect(screenText()).not.toContain('Recently Deleted?');
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(cards()).toHaveLength(2);

    await act(async () => settings.update!('general', { confirmBeforeDelete: false }));
    await act(async () => card('Goes').querySelector<HTMLElement>('.song-pill-delete')!.click());
    expect(screenText()).not.toContain('Recently Deleted?');
    await until(() => cards().length === 1, 'one card');
    expect(screenText()).toContain('Stays');
  });
});

describe('signing out without the guard', () => {
  test('a dirty, titled song is saved before the account closes', async () => {
    const user = await service.createUser();
    // The idle sign-out calls the gate's plain sign-out, as this stand-in for a settings page does.
    const controller: { signOut?: () => Promise<void> } = {};
    function CapturesSignOut() {
      controller.signOut = modules.gate.useAccountSignOut().signOut;
      return null;
    }
    await mountApp(user, { slots: { views: {}, panels: {}, settings: CapturesSignOut } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Idle', 'first line');
    type('.lyrics-textarea', 'first line\nsecond line typed before going idle');
    await act(async () => void controller.signOut!());
    await until(() => view!.onSignedOut.mock.calls.length === 1, 'the sign-out');
    const stored = await service.client({ token: user.token }).song.list.query();
    expect(stored.map((song) => song.lyrics)).toEqual(['first line\nsecond line typed before going idle\n']);
  });
});

describe('the open song leaves the local list', () => {
  async function openedThenRemoved(dirty: boolean, onService = false) {
    const user = await service.createUser();
    await mountApp(user);
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Gone', 'old line');
    if (dirty) type('.lyrics-textarea', 'old line\nnew line kept');
    const [song] = await localSongs(user);
    if (onService) await service.client({ token: user.token }).song.delete.mutate({ id: song!.id });
    // As a pull removes a song deleted on another device.
    await act(async () => {
      const account = await accountPreparations.get(user.id)!.prepared;
      await account.account.db.songs.delete(song!.id);
    });
    return { user, oldId: song!.id };
  }

  test('with changes: they stay, and the next save keeps them as a new song', async () => {
    const { user, oldId } = await openedThenRemoved(true);
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect($<HTMLTextAreaElement>('.lyrics-textarea')!.value).toBe('old line\nnew line kept');
    await act(async () => buttonByText('Save')!.click());
    await until(
      () => screenText().includes('This song was deleted elsewhere. Your changes were kept as a new song.'),
      'the kept-as-new notice',
    );
    const songs = await localSongs(user);
    expect(songs.map((s) => [s.title, s.lyrics])).toEqual([['Gone', 'old line\nnew line kept\n']]);
    expect(songs[0]!.id).not.toBe(oldId);
  });

  test('without changes: no editor takes typing for it; it says the song is gone, and nothing is saved', async () => {
    // Gone on the service as well, so that fetching it again cannot bring it back.
    const { user } = await openedThenRemoved(false, true);
    await until(() => screenText().includes(SONG_NOT_FOUND), 'the missing song');
    expect($('.lyrics-textarea')).toBeNull();
    expect(buttonByText('Try again')).not.toBeNull();
    expect(await localSongs(user)).toEqual([]);
  });
});

describe('slots', () => {
  const panel = (id: string) => () => <p>panel {id}</p>;
  const slots: FrameSlots = {
    views: {},
    panels: {
      lexiloom: panel('lexiloom'),
      bank: panel('bank'),
      record: panel('record'),
      ai: panel('ai'),
      versions: panel('versions'),
    },
  };

  test('the tools panel: ArrowLeft on the first tab selects and focuses the last', async () => {
    const user = await service.createUser();
    await mountApp(user, { slots });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await click('.ysp-new-btn');
    await until(() => $('#rp-tab-lexiloom') !== null, 'the tabs');
    const first = $('#rp-tab-lexiloom')!;
    act(() => {
      first.focus();
      first.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
    });
    expect(document.activeElement?.id).toBe('rp-tab-versions');
    expect($('#rp-tabpanel')!.textContent).toBe('panel versions');
    expect($('#rp-tabpanel')!.getAttribute('aria-labelledby')).toBe('rp-tab-versions');
  });

  test('a Bank pick goes in at the caret as the word stands: after "my" it gives "my love", caret after it', async () => {
    // Loaded after the service address is set, like the page's other modules here.
    const { BankPanelSlot } = await import('./frame/word-slots');
    const user = await service.createUser();
    await service
      .client({ token: user.token })
      .wordbank.create.mutate({ word: 'love', source: { kind: 'rhyme' } });
    await mountApp(user, { slots: { views: {}, panels: { bank: BankPanelSlot } } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await click('.ysp-new-btn');
    type('.lyrics-textarea', 'my');
    await until(() => $('.wbp-word') !== null, 'the bank entry');
    await click('.wbp-word');
    const area = $<HTMLTextAreaElement>('.lyrics-textarea')!;
    expect([area.value, area.selectionStart, area.selectionEnd]).toEqual(['my love', 7, 7]);
  });

  test('Lexiloom: an idiom picked after a letter goes in with one space before it; back from Bank the search, tab and results are there at once', async () => {
    const { BankPanelSlot, LexiloomPanelSlot } = await import('./frame/word-slots');
    const user = await service.createUser();
    await mountApp(user, {
      slots: { views: {}, panels: { lexiloom: LexiloomPanelSlot, bank: BankPanelSlot } },
    });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await click('.ysp-new-btn');
    type('.lyrics-textarea', 'my');
    expect($('#rp-tab-lexiloom')!.getAttribute('aria-selected')).toBe('true');
    type('.lxp-search-input', 'Heart');
    await click('#lxp-tab-idioms');
    const idiom = () =>
      [...view!.container.querySelectorAll<HTMLElement>('.lxp-phrase')].find(
        (b) => b.textContent === 'by heart',
      );
    await until(() => idiom() !== undefined, 'the idioms of heart');
    await act(async () => idiom()!.click());
    const area = $<HTMLTextAreaElement>('.lyrics-textarea')!;
    expect([area.value, area.selectionStart, area.selectionEnd]).toEqual(['my by heart', 11, 11]);

    await click('#rp-tab-bank');
    expect($('.lxp-panel')).toBeNull();
    await click('#rp-tab-lexiloom');
    expect($<HTMLInputElement>('.lxp-search-input')!.value).toBe('Heart');
    expect($('#lxp-tab-idioms')!.getAttribute('aria-selected')).toBe('true');
    expect(idiom()).toBeDefined();
  });

  test("the Voice Recorder gets the local songs and opens one; the Record tab inserts in dictation's way", async () => {
    function RecorderProbe({ songs, openSongId, onOpenSong }: ViewSlotProps) {
      return (
        <div>
          <span className="probe-open">{openSongId ?? 'none'}</span>
          {songs.map((song) => (
            <button key={song.id} type="button" className="probe-song" onClick={() => onOpenSong(song.id)}>
              {song.title}
            </button>
          ))}
        </div>
      );
    }
    function RecordProbe({ songId, onInsertText }: PanelSlotProps) {
      return (
        <button type="button" className="probe-insert" onClick={() => onInsertText?.('Hello there')}>
          {songId}
        </button>
      );
    }
    const user = await service.createUser();
    await mountApp(user, { slots: { views: { recorder: RecorderProbe }, panels: { record: RecordProbe } } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Morning', 'my');
    const [song] = await localSongs(user);
    await click('#rp-tab-record');
    expect($('.probe-insert')!.textContent).toBe(song!.id);
    await click('.probe-insert');
    expect($<HTMLTextAreaElement>('.lyrics-textarea')!.value).toBe('my hello there\n');
    await act(async () => buttonByText('Save')!.click());
    await act(async () => buttonByText('Your Songs')!.click());
    await act(async () => buttonByText('Voice Recorder')!.click());
    await until(() => $('.probe-song') !== null, 'the recorder view');
    expect([...view!.container.querySelectorAll('.probe-song')].map((b) => b.textContent)).toEqual([
      'Morning',
    ]);
    await click('.probe-song');
    expect($('.probe-open')!.textContent).toBe(song!.id);
  });

  test("the AI tab gets the open song's metadata (none for the new song) and its insert mode reaches the editor", async () => {
    function AiProbe({ songMetadata, onInsertText }: PanelSlotProps) {
      return (
        <button type="button" className="probe-ai" onClick={() => onInsertText?.('[Verse 2]\nla', 'block')}>
          {JSON.stringify(songMetadata ?? null)}
        </button>
      );
    }
    const user = await service.createUser();
    await mountApp(user, { slots: { views: {}, panels: { ai: AiProbe } } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await click('.ysp-new-btn');
    await until(() => $('#rp-tab-ai') !== null, 'the AI tab');
    await click('#rp-tab-ai');
    expect($('.probe-ai')!.textContent).toBe('{}');
    type('#song-title-input', 'Morning');
    type('.lyrics-textarea', 'my');
    await act(async () => buttonByText('Create')!.click());
    await until(() => buttonByText('Save') !== null, 'the created song');
    await until(
      () => ($('.probe-ai')?.textContent ?? '').includes('"title":"Morning"'),
      "the song's metadata",
    );
    const area = $<HTMLTextAreaElement>('.lyrics-textarea')!;
    act(() => area.setSelectionRange(2, 2));
    await click('.probe-ai');
    expect(area.value).toBe('my\n\n[Verse 2]\nla\n');
    expect(buttonByText('Save')!.disabled).toBe(false);
  });

  test('the trash closed by its own button gives the focus back to the songs home', async () => {
    const user = await service.createUser();
    function Trash({ onClose }: { onClose(): void }) {
      return (
        <button type="button" className="trash-close" onClick={onClose}>
          Close trash
        </button>
      );
    }
    await mountApp(user, { slots: { views: {}, panels: {}, trash: Trash } });
    await until(() => $('[data-testid="songs.trash.open"]') !== null, 'the trash button');
    await click('[data-testid="songs.trash.open"]');
    await click('.trash-close');
    expect(document.activeElement?.getAttribute('data-testid')).toBe('songs.trash.open');
  });

  test('turning the trash off reaches the service before the change returns', async () => {
    const user = await service.createUser();
    const settings: { update?: SettingsSlotProps['onUpdateSection'] } = {};
    function Settings(props: SettingsSlotProps) {
      settings.update = props.onUpdateSection;
      return null;
    }
    await mountApp(user, { slots: { views: {}, panels: {}, settings: Settings } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await act(async () => settings.update!('general', { trashEnabled: false }));
    const profile = await service.client({ token: user.token }).user.getProfile.query();
    expect((profile.preferences as { general?: { trashEnabled?: boolean } }).general?.trashEnabled).toBe(
      false,
    );
  });
});

describe('projects', () => {
  // Loaded after the service, like the frame: they reach the service through the page's client.
  let slots: FrameSlots;
  beforeAll(async () => {
    slots = {
      views: {},
      panels: {},
      projects: (await import('@versari/core/projects/ProjectsView.tsx')).ProjectsView,
      songProjectsPicker: (await import('@versari/core/projects/SongProjectsPicker.tsx')).SongProjectsPicker,
    };
  });
  const cover = {
    kind: 'gradient' as const,
    gradientFrom: '#112233',
    gradientTo: '#445566',
    angle: 90,
    glyph: '⭐',
  };

  async function openProjectsView(name: string) {
    await until(() => buttonByText('Projects') !== null, 'the projects entry');
    await act(async () => buttonByText('Projects')!.click());
    await until(() => screenText().includes(name), 'the project card');
    await act(async () =>
      [...view!.container.querySelectorAll<HTMLElement>('.project-card')]
        .find((card) => card.textContent?.includes(name))!
        .click(),
    );
  }

  test('a song opened from a project goes back to it; once the project is gone, to Your Songs', async () => {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    await api.song.create.mutate({ id: 'song_from_project', title: 'Filed song', lyrics: 'la la' });
    const { id } = await api.project.create.mutate({ name: 'Night Drive', type: 'album', cover });
    await api.project.addSong.mutate({ projectId: id, songId: 'song_from_project' });
    await mountApp(user, { slots });
    await openProjectsView('Night Drive');
    await until(() => $('[aria-label="Open in editor"]') !== null, 'the track');
    await click('[aria-label="Open in editor"]');
    await until(() => $('.editor-back') !== null, 'the editor');
    expect($('.editor-back')!.textContent?.trim()).toBe('Night Drive');
    await until(() => $('.pmp-chip') !== null, 'the song projects row');
    expect($('.pmp-chip')!.textContent).toContain('Night Drive');

    await click('.editor-back');
    await until(() => $('.pp-workspace') !== null, 'the workspace');
    expect($('.pp-workspace')!.getAttribute('aria-label')).toBe('Night Drive');

    await click('[aria-label="Open in editor"]');
    await until(() => $('.editor-back') !== null, 'the editor again');
    await api.project.delete.mutate({ id });
    await act(() => modules.api.queryClient.invalidateQueries({ queryKey: [['project', 'list']] }));
    await until(() => $('.editor-back')!.textContent?.trim() === 'Your Songs', 'the plain back button');
    await click('.editor-back');
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
  });

  test('"Import Song" on the songs home and in a workspace confirms the file, then opens the song with its way back', async () => {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    const { id } = await api.project.create.mutate({ name: 'Tape One', type: 'mixtape', cover });
    const songFile = (title: string) =>
      new File(
        [
          JSON.stringify({
            version: 1,
            format: 'versari-song',
            song: { title, lyrics: 'from a file', bpm: 90 },
            recordings: [],
          }),
        ],
        `${title}.vrsi`,
        { type: 'application/json' },
      );
    let chosen: File | null = null;
    // The system's chooser picks the file the test names.
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      if (this.type !== 'file') return;
      Object.defineProperty(this, 'files', { value: [chosen], configurable: true });
      this.dispatchEvent(new Event('change'));
    });
    await mountApp(user, { slots });
    chosen = songFile('Loose');
    await until(() => buttonByText('Import Song') !== null, 'the songs home');
    await act(async () => buttonByText('Import Song')!.click());
    await until(() => screenText().includes('Import song'), 'the import dialog');
    expect($<HTMLInputElement>('.csd-dialog input')!.value).toBe('Loose');
    await act(async () => buttonByText('Import')!.click());
    await until(() => $<HTMLInputElement>('#song-title-input')?.value === 'Loose', 'the imported song');
    expect($('.editor-back')!.textContent?.trim()).toBe('Your Songs');
    await click('.editor-back');

    chosen = songFile('Filed');
    await openProjectsView('Tape One');
    await until(() => buttonByText('Import song') !== null, 'the workspace');
    await act(async () => buttonByText('Import song')!.click());
    await until(() => $('.csd-dialog') !== null, 'the import dialog');
    await act(async () => buttonByText('Import')!.click());
    await until(
      () => $<HTMLInputElement>('#song-title-input')?.value === 'Filed',
      'the song imported in the project',
    );
    expect($('.editor-back')!.textContent?.trim()).toBe('Tape One');
    const detail = await api.project.getById.query({ id });
    expect(detail.songs.map((entry) => [entry.song.title, entry.song.lyrics, entry.song.bpm])).toEqual([
      ['Filed', 'from a file', 90],
    ]);
  });

  test('a track the service made after the start opens only once it is here, with its lyrics; what is typed is saved', async () => {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    const { id } = await api.project.create.mutate({ name: 'Late Arrivals', type: 'album', cover });
    await mountApp(user, { slots });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    // Made on the service while this device runs, as an import from another window would.
    await api.song.create.mutate({ id: 'song_made_elsewhere', title: 'Elsewhere', lyrics: 'first line\n' });
    await api.project.addSong.mutate({ projectId: id, songId: 'song_made_elsewhere' });
    await openProjectsView('Late Arrivals');
    await until(() => $('[aria-label="Open in editor"]') !== null, 'the track');
    await click('[aria-label="Open in editor"]');
    // Never an editor on nothing: the loading state or the song itself.
    await until(() => screenText().includes(SONG_LOADING) || $('.lyrics-textarea') !== null, 'the opening');
    expect($<HTMLInputElement>('#song-title-input')?.value ?? 'Elsewhere').toBe('Elsewhere');
    await until(() => $<HTMLTextAreaElement>('.lyrics-textarea')?.value === 'first line\n', 'its lyrics');
    expect($<HTMLInputElement>('#song-title-input')!.value).toBe('Elsewhere');
    type('.lyrics-textarea', 'first line\nsecond line\n');
    await act(async () => buttonByText('Save')!.click());
    const deadline = Date.now() + 20_000;
    let lyrics = '';
    while (Date.now() < deadline) {
      lyrics = (await api.project.getById.query({ id })).songs[0]!.song.lyrics ?? '';
      if (lyrics.includes('second line')) break;
      await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    }
    expect(lyrics).toBe('first line\nsecond line\n');
  });

  test('an imported project file: its songs are in Your Songs once it opens, and a track opens with its lyrics at once', async () => {
    const user = await service.createUser();
    const bundle = {
      version: 1,
      format: 'versari-project',
      project: { name: 'Brought In', type: 'album' },
      entries: [
        { position: 0, song: { title: 'Shore', lyrics: 'waves\n' }, recordings: [] },
        { position: 1, song: { title: 'Cliff', lyrics: 'rocks\n' }, recordings: [] },
      ],
    };
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      if (this.type !== 'file') return;
      const file = new File([JSON.stringify(bundle)], 'Brought In.vrsij', { type: 'application/json' });
      Object.defineProperty(this, 'files', { value: [file], configurable: true });
      this.dispatchEvent(new Event('change'));
    });
    await mountApp(user, { slots });
    await until(() => buttonByText('Projects') !== null, 'the projects entry');
    await act(async () => buttonByText('Projects')!.click());
    await until(() => buttonByText('Import project') !== null, 'the gallery');
    await act(async () => buttonByText('Import project')!.click());
    await until(() => $('.import-options-modal') !== null, 'the import dialog');
    await act(async () => buttonByText('Import')!.click());
    await until(() => $('.pp-workspace[aria-label="Brought In"]') !== null, 'the imported project');
    // Opened only after its songs were brought here.
    expect((await localSongs(user)).map((song) => song.title).sort()).toEqual(['Cliff', 'Shore']);
    await until(() => $('[aria-label="Open in editor"]') !== null, 'the tracks');
    await click('[aria-label="Open in editor"]');
    expect(screenText()).not.toContain(SONG_LOADING);
    await until(() => $<HTMLTextAreaElement>('.lyrics-textarea') !== null, 'the editor');
    expect($<HTMLInputElement>('#song-title-input')!.value).toBe('Shore');
    expect($<HTMLTextAreaElement>('.lyrics-textarea')!.value).toBe('waves\n');
  });

  test("after an edit the workspace counts the new words, and Export writes the song's lyrics as they are now", async () => {
    const { setHostBridge } = await import('@versari/core/api/bridges.ts');
    const written: string[] = [];
    // The host's save dialog, answered as a user who picks a place.
    setHostBridge({
      invoke: <T,>(command: string, args?: Record<string, unknown>) => {
        if (command !== 'export_text_file') return Promise.reject(new Error(`unexpected ${command}`));
        written.push(String(args?.contents));
        return Promise.resolve(true as T);
      },
    });
    try {
      const user = await service.createUser();
      storePreferences(user, (p) => void (p.sync.includeVoiceNotes = false));
      const api = service.client({ token: user.token });
      await api.song.create.mutate({ id: 'song_counted', title: 'Counted', lyrics: 'one two three\n' });
      const { id } = await api.project.create.mutate({ name: 'Fresh Words', type: 'album', cover });
      await api.project.addSong.mutate({ projectId: id, songId: 'song_counted' });
      await mountApp(user, { slots });
      await openProjectsView('Fresh Words');
      const words = () =>
        [...view!.container.querySelectorAll('.pp-card')]
          .find((card) => card.querySelector('h2')?.textContent === 'Words')
          ?.querySelector('.pp-card-value')?.textContent;
      await until(() => words() === '3', 'the word count');
      await click('[aria-label="Open in editor"]');
      await until(() => $<HTMLTextAreaElement>('.lyrics-textarea')?.value === 'one two three\n', 'the song');
      type('.lyrics-textarea', 'one two three\nfour five\n');
      await act(async () => buttonByText('Save')!.click());
      await click('.editor-back');
      await until(() => $('.pp-workspace') !== null, 'the workspace');
      await until(() => words() === '5', 'the new word count');

      await click('[aria-label="Open in editor"]');
      await until(() => $('.lyrics-textarea') !== null, 'the song again');
      type('.lyrics-textarea', 'one two three\nfour five\nsix\n');
      await act(async () => buttonByText('Save')!.click());
      await click('.editor-back');
      await until(() => $('.pp-workspace') !== null, 'the workspace again');
      // At once, before the save's push is due.
      await act(async () => buttonByText('Export')!.click());
      await until(() => document.querySelector('.ped-modal') !== null, 'the export dialog');
      await act(async () =>
        [...document.querySelectorAll<HTMLButtonElement>('.ped-modal button')]
          .find((b) => b.textContent?.trim() === 'Export')!
          .click(),
      );
      await until(() => written.length === 1, 'the written file');
      const bundle = JSON.parse(written[0]!) as { entries: { song: { lyrics: string } }[] };
      expect(bundle.entries.map((e) => e.song.lyrics)).toEqual(['one two three\nfour five\nsix\n']);
    } finally {
      setHostBridge(null);
    }
  });

  test("a workspace's New song creates the song in that project and opens it with the way back", async () => {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    const { id } = await api.project.create.mutate({ name: 'Book of Days', type: 'book', cover });
    await mountApp(user, { slots });
    await openProjectsView('Book of Days');
    await until(() => $('.pp-new-song') !== null, 'the workspace');
    await click('.pp-new-song');
    await until(() => $('.csd-dialog input') !== null, 'the new-song dialog');
    type('.csd-dialog input', 'Chapter One');
    await click('[data-testid="project.create-song.submit"]');
    await until(() => $('.editor-back') !== null, 'the new song');
    expect($('.editor-back')!.textContent?.trim()).toBe('Book of Days');
    const detail = await api.project.getById.query({ id });
    expect(detail.songs.map((entry) => entry.song.title)).toEqual(['Chapter One']);
  });
});

describe('Recently Deleted', () => {
  test('a song restored there is in Your Songs at once and opens with its lyrics', async () => {
    const { RecentlyDeletedPanel } = await import('@versari/core/projects/trash/RecentlyDeletedPanel.tsx');
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    await api.song.create.mutate({ id: 'song_in_trash', title: 'Second Chance', lyrics: 'back again\n' });
    await api.song.delete.mutate({ id: 'song_in_trash' });
    await mountApp(user, { slots: { views: {}, panels: {}, trash: RecentlyDeletedPanel } });
    await until(() => screenText().includes('Write your first lyric'), 'the empty songs home');
    await click('[data-testid="songs.trash.open"]');
    await until(() => $('[aria-label="Restore Second Chance"]') !== null, 'the trashed song');
    await click('[aria-label="Restore Second Chance"]');
    await until(() => $('[aria-label="Restore Second Chance"]') === null, 'the restore');
    // The restore is reported done only once the song is on this device: no further pull is waited for.
    expect((await localSongs(user)).map((song) => [song.id, song.deletedAt])).toEqual([
      ['song_in_trash', null],
    ]);
    expect($('.rdp-error')).toBeNull();
    await act(async () => buttonByText('Back')!.click());
    await until(() => $('.song-pill-title') !== null, 'the song in Your Songs');
    expect($('.song-pill-title')!.textContent).toContain('Second Chance');
    await click('.song-pill');
    await until(() => $<HTMLTextAreaElement>('.lyrics-textarea')?.value === 'back again\n', 'its lyrics');
  });
});

describe('restoring a version', () => {
  const everyChange = (p: Preferences) => {
    p.general.autoSave = false;
    p.general.confirmBeforeDiscard = true;
    p.versions.minCharDiffForVersion = 0;
    p.versions.minSecondsBetweenVersions = 0;
  };
  const serviceSong = async (user: TestUser) =>
    (await service.client({ token: user.token }).song.list.query())[0]!;
  const serviceVersions = async (user: TestUser, songId: string) =>
    (await service.client({ token: user.token }).song.listVersions.query({ songId, limit: 20 })).items.map(
      (v) => v.lyrics,
    );
  async function untilService(check: () => Promise<boolean>, what: string) {
    const deadline = Date.now() + 20_000;
    while (!(await check())) {
      if (Date.now() > deadline) throw new Error(`never: ${what}`);
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    }
  }
  const lyricsShown = () => $<HTMLTextAreaElement>('.lyrics-textarea')!.value;

  async function openVersions() {
    await click('#rp-tab-versions');
    await until(() => $('.vh-row[data-version="1"]') !== null, 'the first version');
  }
  async function askRestore(versionNumber: number) {
    await click(`.vh-row[data-version="${versionNumber}"]`);
    await act(async () => buttonByText('Restore')!.click());
    await act(async () => buttonByText('Restore version')!.click());
  }

  test('unsaved edits: cancel sends nothing; save keeps them as a version, and the restore waits for their push', async () => {
    const { VersionsPanelSlot } = await import('./frame/versions-slots');
    const user = await service.createUser();
    clientUser = user;
    storePreferences(user, everyChange);
    // Once held, an update stays queued until released, as on a slow connection.
    const hold = { on: false, sent: 0 };
    let releaseUpdates: () => void = () => {};
    const updatesHeld = new Promise<void>((resolve) => (releaseUpdates = resolve));
    const procedures: SongProcedures = {
      ...refusingCreate('', '', { on: false }),
      update: async (input) => {
        if (hold.on) {
          hold.sent += 1;
          await updatesHeld;
        }
        return currentClient().song.update.mutate(input);
      },
    };
    await mountApp(user, {
      slots: { views: {}, panels: { versions: VersionsPanelSlot } },
      songSyncDeps: { procedures },
    });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Tides', 'first draft\n');
    type('.lyrics-textarea', 'second draft\n');
    await act(async () => buttonByText('Save')!.click());
    const songId = (await serviceSong(user)).id;
    await untilService(
      async () => (await serviceVersions(user, songId)).length === 2,
      'the save on the service',
    );
    await openVersions();
    await until(() => $('.vh-row[data-version="2"]') !== null, 'the second version');

    hold.on = true;
    type('.lyrics-textarea', 'third draft\n');
    await askRestore(1);
    await until(() => $('.unsaved-changes-footer') !== null, 'the unsaved-changes dialog');
    await act(async () => buttonByText('Cancel')!.click());
    expect(lyricsShown()).toBe('third draft\n');
    expect(await serviceVersions(user, songId)).toEqual(['second draft\n', 'first draft\n']);

    await askRestore(1);
    await until(() => $('.unsaved-changes-footer') !== null, 'the unsaved-changes dialog');
    await click('.unsaved-changes-btn-primary');
    await until(() => hold.sent > 0, 'the saved edits on their way');
    expect(await serviceVersions(user, songId)).toEqual(['second draft\n', 'first draft\n']);
    releaseUpdates();
    await until(() => lyricsShown() === 'first draft\n', 'the restored lyrics in the editor');
    expect((await serviceSong(user)).lyrics).toBe('first draft\n');
    expect(await serviceVersions(user, songId)).toEqual([
      'first draft\n',
      'third draft\n',
      'second draft\n',
      'first draft\n',
    ]);
    expect(buttonByText('Save')!.hasAttribute('disabled')).toBe(true);
  });

  test('a save that meets an edit from elsewhere: the open list shows every version the service kept', async () => {
    const { VersionsPanelSlot } = await import('./frame/versions-slots');
    const user = await service.createUser();
    storePreferences(user, everyChange);
    await mountApp(user, { slots: { views: {}, panels: { versions: VersionsPanelSlot } } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Crossing', 'first\n');
    const songId = (await serviceSong(user)).id;
    await untilService(async () => (await serviceVersions(user, songId)).length === 1, 'the create');
    await openVersions();
    await service.client({ token: user.token }).song.update.mutate({
      id: songId,
      data: { lyrics: 'from another device\n' },
      versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
    });
    type('.lyrics-textarea', 'mine\n');
    await act(async () => buttonByText('Save')!.click());
    await until(() => screenText().includes('changed elsewhere — both edits were saved'), 'the conflict notice');
    const kept = async () =>
      (
        await service.client({ token: user.token }).song.listVersions.query({ songId, limit: 20 })
      ).items.map((v) => String(v.versionNumber));
    const numbers = await kept();
    expect(numbers.length).toBeGreaterThan(2);
    await until(
      () =>
        [...view!.container.querySelectorAll<HTMLElement>('.vh-row')].map((r) => r.dataset.version).join() ===
        numbers.join(),
      'the versions kept by the service',
    );
  });

  test('discarded edits leave the editor, which shows the restored lyrics', async () => {
    const { VersionsPanelSlot } = await import('./frame/versions-slots');
    const user = await service.createUser();
    storePreferences(user, everyChange);
    await mountApp(user, { slots: { views: {}, panels: { versions: VersionsPanelSlot } } });
    await until(() => $('.ysp-new-btn') !== null, 'the songs home');
    await createSong('Harbour', 'one\n');
    type('.lyrics-textarea', 'two\n');
    await act(async () => buttonByText('Save')!.click());
    const songId = (await serviceSong(user)).id;
    await untilService(
      async () => (await serviceVersions(user, songId)).length === 2,
      'the save on the service',
    );
    await openVersions();
    await until(() => $('.vh-row[data-version="2"]') !== null, 'the second version');

    type('.lyrics-textarea', 'three, never kept\n');
    await askRestore(1);
    await until(() => $('.unsaved-changes-footer') !== null, 'the unsaved-changes dialog');
    await act(async () => buttonByText('Discard')!.click());
    await until(() => lyricsShown() === 'one\n', 'the restored lyrics in the editor');
    expect((await serviceSong(user)).lyrics).toBe('one\n');
    expect(await serviceVersions(user, songId)).not.toContain('three, never kept\n');
  });
});

describe('help centre', () => {
  const navItem = (label: string) =>
    [...(view?.container.querySelectorAll<HTMLElement>('.sidebar .nav-item') ?? [])].find(
      (item) => item.textContent === label,
    );

  test('"Help" in the sidebar opens the help centre on its first article, and only when the frame has one', async () => {
    const { helpCentreSlot } = await import('./frame/help-slot');
    const user = await service.createUser();
    await mountApp(user, { slots: { views: {}, panels: {} } });
    expect(navItem('Help')).toBeUndefined();
    view!.unmount();

    await mountApp(user, { slots: { views: {}, panels: {}, help: helpCentreSlot } });
    expect($('.help-modal')).toBeNull();
    act(() => navItem('Help')!.click());
    expect($('.help-modal')?.getAttribute('role')).toBe('dialog');
    // Inside the container, so that the theme's variables and fonts reach it.
    expect($('.help-modal')!.closest('.app-container')).not.toBeNull();
    expect($('.help-article__title')!.textContent).toBe('Welcome to Versari');
    type('.help-search', 'tap tempo');
    expect($('.help-topic .help-topic__title')!.textContent).toBe('Tap tempo');
    act(() => $<HTMLButtonElement>('.help-close')!.click());
    expect($('.help-modal')).toBeNull();
  });
});
