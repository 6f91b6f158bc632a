// @vitest-environment happy-dom
// The projects view, its dialogs and Recently Deleted over a real service on loopback.
import { MEMBERS_LIMIT } from '@versari/service/routers/inputs.js';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { QueryClientProvider } from '@tanstack/react-query';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { act, useState, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, expect, onTestFinished, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { listRecordingsForSong, saveRecording, setRecordingsDatabaseFactory } from '../audio/recordings';
import { PreferencesProvider } from '../prefs/react';
import { defaultPreferences } from '../prefs/schema';
import { formatSongDate } from '../shell/nav/song-card-text';
import { setNotificationHandler } from '../shell/toasts/notify';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { COVER_PALETTE, defaultCover } from './cover';
import { ProjectsView } from './ProjectsView';
import { projectKeys } from './queries';
import { SongProjectsPicker } from './SongProjectsPicker';
import { RecentlyDeletedPanel } from './trash/RecentlyDeletedPanel';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 30_000 });

let service: TestService;
let view: Rendered | null = null;
let toasts: string[] = [];
let stopToasts: () => void = () => {};
let cache: ReturnType<typeof createQueryClient>;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  stopToasts();
  toasts = [];
});

const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#112233',
  gradientTo: '#445566',
  angle: 90,
  glyph: '⭐',
};
let n = 0;
const uid = (prefix: string) => `${prefix}_${++n}_${Math.random().toString(36).slice(2, 8)}`;
const api = (user: TestUser) => service.client({ token: user.token });

const $ = <T extends HTMLElement = HTMLElement>(selector: string) =>
  view?.container.querySelector<T>(selector) ?? document.querySelector<T>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const screenText = () => document.body.textContent ?? '';
const button = (text: string) => $$('button').find((b) => b.textContent?.trim() === text) ?? null;

async function until(check: () => boolean, what: string) {
  const deadline = Date.now() + 20_000;
  while (!check() && Date.now() < deadline)
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  if (!check()) throw new Error(`never: ${what} (screen: ${screenText().slice(0, 500)})`);
}
async function press(el: HTMLElement | null, what: string) {
  if (!el) throw new Error(`no ${what} (screen: ${screenText().slice(0, 500)})`);
  await act(async () => el.click());
}
function key(el: HTMLElement, name: string) {
  act(() => {
    el.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
  });
}
function type(el: HTMLInputElement | HTMLTextAreaElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el) as object, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function show(
  user: TestUser,
  node: ReactNode,
  flushPending: () => Promise<void> = async () => {},
  url: string = service.url,
) {
  setAuthToken(user.token);
  stopToasts = setNotificationHandler((_kind, message) => toasts.push(message));
  const client = createServiceClient(url);
  const queryClient = createQueryClient();
  cache = queryClient;
  const preferences = defaultPreferences();
  view = render(
    <trpc.Provider client={client} queryClient={queryClient}>
      <QueryClientProvider client={queryClient}>
        <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending }}>
          {node}
        </PreferencesProvider>
      </QueryClientProvider>
    </trpc.Provider>,
  );
}

function Projects({ start, songs = [] }: { start: string | null; songs?: { id: string; title: string }[] }) {
  const [openId, setOpenId] = useState(start);
  return (
    <ProjectsView
      allSongs={songs}
      openId={openId}
      onOpenIdChange={setOpenId}
      onOpenSong={() => {}}
      onCreateSongInProject={() => {}}
      trashCount={0}
      showTrash={false}
      isTrashError={false}
      onOpenTrash={() => {}}
    />
  );
}

/** An account with a project of the given songs (titles), in that order. */
async function projectWith(titles: string[], extra: Record<string, unknown> = {}) {
  const user = await service.createUser();
  const ids: string[] = [];
  for (const title of titles) {
    const id = uid('song');
    await api(user).song.create.mutate({ id, title, lyrics: `${title} lyrics` });
    ids.push(id);
  }
  const { id } = await api(user).project.create.mutate({
    name: uid('Album'),
    type: 'album',
    cover,
    ...extra,
  });
  await api(user).project.setSongs.mutate({ projectId: id, songIds: ids });
  return { user, projectId: id, songIds: ids };
}

const shownTitles = () => $$('.pp-track-title').map((el) => el.textContent);
const serviceOrder = async (user: TestUser, id: string) =>
  (await api(user).project.getById.query({ id })).songs.map((e) => e.song.title);
const handle = (title: string) => $(`[aria-label^="Reorder ${title} "]`)!;
const live = () => $('.pp-live')?.textContent;

test('keyboard reorder: grab, move, drop is sent and kept; the ends are silent; Escape drops the order', async () => {
  const { user, projectId } = await projectWith(['One', 'Two', 'Three']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 3, 'the tracks');
  expect(handle('One').getAttribute('aria-label')).toBe('Reorder One (position 1 of 3)');

  key(handle('One'), ' ');
  expect(live()).toBe('Grabbed One. Use arrow keys to move, space to drop, escape to cancel.');
  expect(handle('One').getAttribute('aria-pressed')).toBe('true');
  key(handle('One'), 'ArrowUp');
  expect(live()).toBe('Grabbed One. Use arrow keys to move, space to drop, escape to cancel.');
  expect(shownTitles()).toEqual(['One', 'Two', 'Three']);
  key(handle('One'), 'ArrowDown');
  expect(live()).toBe('Moved to position 2 of 3.');
  expect(shownTitles()).toEqual(['Two', 'One', 'Three']);
  expect(document.activeElement).toBe(handle('One'));
  const droppedAt = Date.now();
  key(handle('One'), ' ');
  expect(live()).toBe('Dropped at position 2.');
  await until(() => handle('One').getAttribute('aria-pressed') === 'false', 'the drop');
  await vi.waitFor(async () => expect(await serviceOrder(user, projectId)).toEqual(['Two', 'One', 'Three']));
  // The service's new order reaches the screen once the project is read again after the drop.
  await until(
    () => (cache.getQueryState(projectKeys.detail(projectId))?.dataUpdatedAt ?? 0) > droppedAt,
    'the refreshed project',
  );
  // The cache tells its observers on the next turn of the event loop.
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));

  key(handle('Three'), 'Enter');
  key(handle('Three'), 'ArrowUp');
  expect(shownTitles()).toEqual(['Two', 'Three', 'One']);
  key(handle('Three'), 'Escape');
  expect(live()).toBe('Reorder cancelled.');
  expect(shownTitles()).toEqual(['Two', 'One', 'Three']);
});

test('the workspace dates the project as the song cards date a song', async () => {
  const { user, projectId } = await projectWith(['One']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 1, 'the tracks');
  const { updatedAt } = await api(user).project.getById.query({ id: projectId });
  const card = $$('.pp-card').find((c) => c.querySelector('h2')?.textContent === 'Updated');
  expect(card?.querySelector('.pp-card-value')?.textContent).toBe(formatSongDate(String(updatedAt)));
  expect(card?.querySelector('.pp-card-value')?.textContent).toMatch(/^[A-Z][a-z]{2} \d{1,2}, \d{4}$/);
});

test('a failed reorder drops the pending order and shows the service order again', async () => {
  const { user, projectId } = await projectWith(['One', 'Two']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 2, 'the tracks');
  // A song added elsewhere: the order sent from this screen no longer names every entry.
  const late = uid('song');
  await api(user).song.create.mutate({ id: late, title: 'Late', lyrics: '' });
  await api(user).project.addSong.mutate({ projectId, songId: late });
  key(handle('Two'), ' ');
  key(handle('Two'), 'ArrowUp');
  expect(shownTitles()).toEqual(['Two', 'One']);
  key(handle('Two'), ' ');
  await until(() => shownTitles().length === 3, 'the service order');
  expect(shownTitles()).toEqual(['One', 'Two', 'Late']);
});

test('the edit dialog sends cleared fields as null, and a stale project keeps the dialog with its text', async () => {
  const { user, projectId } = await projectWith(['One'], { description: 'liner notes', targetCount: 10 });
  show(user, <Projects start={projectId} />);
  await until(() => screenText().includes('Progress'), 'the workspace');
  expect(screenText()).toContain('1 / 10 tracks');
  await press(button('Edit'), 'Edit');
  type($<HTMLTextAreaElement>('.cpd-description')!, '');
  type($<HTMLInputElement>('.cpd-target')!, '');
  await press($('.cpd-submit'), 'Save changes');
  await until(() => $('.cpd-modal') === null, 'the dialog to close');
  const cleared = await api(user).project.getById.query({ id: projectId });
  expect(cleared).toMatchObject({ description: null, targetCount: null });
  await until(() => !screenText().includes('Progress'), 'the progress card to go');

  await press(button('Edit'), 'Edit');
  await api(user).project.update.mutate({ id: projectId, data: { description: 'changed elsewhere' } });
  type($<HTMLInputElement>('.cpd-name')!, 'Renamed here');
  await press($('.cpd-submit'), 'Save changes');
  await until(() => $('.cpd-error') !== null, 'the error');
  expect($('.cpd-error')!.textContent).toBe(
    'This project was updated elsewhere — reopen it to see the latest changes before editing again.',
  );
  expect($<HTMLInputElement>('.cpd-name')!.value).toBe('Renamed here');
  expect((await api(user).project.getById.query({ id: projectId })).name).not.toBe('Renamed here');
});

test('the hero cover editor sends nothing when unchanged, and only the cover when a preset was chosen', async () => {
  const { user, projectId } = await projectWith([]);
  show(user, <Projects start={projectId} />);
  await until(() => $('[aria-label="Edit cover"]') !== null, 'the hero');
  const before = await api(user).project.getById.query({ id: projectId });
  await press($('[aria-label="Edit cover"]'), 'Edit cover');
  await press(button('Done'), 'Done');
  await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
  expect((await api(user).project.getById.query({ id: projectId })).updatedAt).toEqual(before.updatedAt);

  await press($('[aria-label="Edit cover"]'), 'Edit cover');
  await press($('[aria-label="Palette 4"]'), 'Palette 4');
  await press(button('Done'), 'Done');
  await vi.waitFor(async () =>
    expect((await api(user).project.getById.query({ id: projectId })).cover).toEqual({
      kind: 'gradient',
      ...COVER_PALETTE[3],
      glyph: '⭐',
    }),
  );
});

test('songs ticked B then A are appended B, A after the members, keeping one added elsewhere', async () => {
  const { user, projectId, songIds } = await projectWith(['Member']);
  const [a, b, elsewhere] = [uid('song'), uid('song'), uid('song')];
  for (const [id, title] of [
    [a, 'Song A'],
    [b, 'Song B'],
    [elsewhere, 'Elsewhere'],
  ] as const)
    await api(user).song.create.mutate({ id, title, lyrics: '' });
  const library = [
    { id: songIds[0]!, title: 'Member' },
    { id: a, title: 'Song A' },
    { id: b, title: 'Song B' },
  ];
  show(user, <Projects start={projectId} songs={library} />);
  await until(() => shownTitles().length === 1, 'the tracks');
  await api(user).project.addSong.mutate({ projectId, songId: elsewhere });
  await press(button('Add tracks'), 'Add tracks');
  const box = (title: string) =>
    $$('.spd-row')
      .find((row) => row.textContent?.includes(title))!
      .querySelector<HTMLInputElement>('input')!;
  expect(box('Member').disabled).toBe(true);
  await press(box('Song B'), 'B');
  await press(box('Song A'), 'A');
  await press(button('Add 2'), 'Add 2');
  expect($('.spd-modal')).toBeNull();
  await vi.waitFor(async () =>
    expect(await serviceOrder(user, projectId)).toEqual(['Member', 'Elsewhere', 'Song B', 'Song A']),
  );
  await until(() => shownTitles().length === 4, 'the new entries');
});

test('a failed removal keeps the entry and says so', async () => {
  const { user, projectId } = await projectWith(['Stays']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 1, 'the tracks');
  await api(user).project.delete.mutate({ id: projectId });
  await press($('[aria-label="Remove from project"]'), 'remove');
  await until(() => toasts.length > 0, 'the toast');
  expect(toasts).toEqual(["Could not update the project's songs. Please try again."]);
});

test.each([
  { name: 'pushed before the delete', pushes: true, trashed: true },
  { name: 'not yet on the service', pushes: false, trashed: false },
])('delete with the trash on, the preference $name: trashed $trashed', async ({ pushes, trashed }) => {
  const { user, projectId } = await projectWith(['Keeps']);
  // The service still has the trash off; this device has it on.
  await api(user).user.patchPreferences.mutate({ general: { trashEnabled: false } });
  const flush = async () => {
    if (pushes) await api(user).user.patchPreferences.mutate({ general: { trashEnabled: true } });
  };
  show(user, <Projects start={projectId} />, flush);
  await until(() => button('Edit') !== null, 'the workspace');
  const name = (await api(user).project.getById.query({ id: projectId })).name;
  await press($('[aria-label="Delete project"]'), 'delete');
  expect($('.confirm-dialog-title')!.textContent).toBe('Move to Recently Deleted?');
  await press(button('Move to Recently Deleted'), 'Move to Recently Deleted');
  await until(() => $('.pp-gallery') !== null, 'the gallery');
  const inTrash = (await api(user).trash.list.query()).items.map((i) => i.id);
  expect(inTrash.includes(projectId)).toBe(trashed);
  expect(toasts).toEqual(
    trashed
      ? []
      : [
          `"${name}" was permanently deleted — Recently Deleted wasn't synced yet. This won't happen again once your settings finish syncing.`,
        ],
  );
  expect((await api(user).song.list.query()).map((s) => s.title)).toEqual(['Keeps']);
});

test('Recently Deleted: restore, then empty only what is shown', async () => {
  const user = await service.createUser();
  for (const title of ['Gone song', 'Other song']) {
    const id = uid('song');
    await api(user).song.create.mutate({ id, title, lyrics: '' });
    await api(user).song.delete.mutate({ id });
  }
  const { id: projectId } = await api(user).project.create.mutate({
    name: 'Old album',
    type: 'album',
    cover,
  });
  await api(user).project.delete.mutate({ id: projectId });
  show(user, <RecentlyDeletedPanel onClose={() => {}} />);
  await until(() => $$('.rdp-row').length === 3, 'the items');
  expect(document.activeElement?.textContent?.trim()).toBe('Back');
  const project = $$('.rdp-row').find((row) => row.textContent?.includes('Old album'))!;
  expect(project.querySelector('.rdp-age')!.textContent).toBe(
    'Deleted today · gone in 30 days · its 0 songs stay in your library',
  );
  await press($('[aria-label="Restore Old album"]'), 'restore');
  await until(() => $$('.rdp-row').length === 2, 'the restored project to leave');
  expect((await api(user).project.list.query()).map((p) => p.name)).toEqual(['Old album']);

  const late = uid('song');
  await api(user).song.create.mutate({ id: late, title: 'Late', lyrics: '' });
  await api(user).song.delete.mutate({ id: late });
  await press(button('Empty'), 'Empty');
  expect($('.confirm-dialog-body')!.textContent).toBe('Permanently delete 2 items? This cannot be undone.');
  await press($('.confirm-dialog-danger'), 'confirm');
  await until(() => $$('.rdp-row').length === 1, 'the list after emptying');
  expect((await api(user).trash.list.query()).items.map((i) => i.name)).toEqual(['Late']);
});

test('a trash holding more than the service takes in one call is emptied whole', async () => {
  const user = await service.createUser();
  const ids = Array.from({ length: MEMBERS_LIMIT + 1 }, () => uid('song'));
  // In calls of 50, the most one request of the service carries.
  for (let start = 0; start < ids.length; start += 50) {
    const slice = ids.slice(start, start + 50);
    await Promise.all(slice.map((id) => api(user).song.create.mutate({ id, title: id, lyrics: '' })));
    await Promise.all(slice.map((id) => api(user).song.delete.mutate({ id })));
  }
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  setRecordingsDatabaseFactory(new IDBFactory());
  onTestFinished(() => {
    setRecordingsDatabaseFactory(null);
    vi.unstubAllGlobals();
  });
  // A voice note of a song in the first slice and of the one song past it.
  const noted = [ids[0]!, ids.at(-1)!];
  for (const id of noted)
    await saveRecording(id, { label: 'take', blob: new Blob(['a'], { type: 'audio/webm' }), duration: 1 });
  show(user, <RecentlyDeletedPanel onClose={() => {}} />);
  await until(() => $$('.rdp-row').length === ids.length, 'the items');
  await press(button('Empty'), 'Empty');
  expect($('.confirm-dialog-body')!.textContent).toBe(
    `Permanently delete ${ids.length} items? This cannot be undone.`,
  );
  await press($('.confirm-dialog-danger'), 'confirm');
  await until(() => screenText().includes('Nothing here.'), 'the emptied trash');
  expect($('.rdp-error')).toBeNull();
  expect((await api(user).trash.list.query()).count).toBe(0);
  for (const id of noted) expect(await listRecordingsForSong(id)).toEqual([]);
});

test('the picker: "demo" finds Demo without a Create row; a new name creates the project and files the song', async () => {
  const user = await service.createUser();
  const songId = uid('song');
  await api(user).song.create.mutate({ id: songId, title: 'Filed', lyrics: '' });
  await api(user).project.create.mutate({ name: 'Demo', type: 'album', cover });
  show(user, <SongProjectsPicker songId={songId} memberProjectIds={[]} />);
  await press(button('Add'), 'Add');
  await until(() => $$('.pmp-option').length === 1, 'the projects');
  const search = $<HTMLInputElement>('.pmp-search')!;
  expect(document.activeElement).toBe(search);
  type(search, 'demo');
  expect($$('.pmp-option').map((o) => o.textContent)).toEqual(['⭐Demo0']);
  expect($('.pmp-create')).toBeNull();
  type(search, '  Road songs ');
  await press($('.pmp-create'), 'Create');
  await until(() => $('.pmp-create') === null && search.value === '', 'the text cleared');
  await vi.waitFor(async () => {
    const created = (await api(user).project.list.query()).find((p) => p.name === 'Road songs');
    expect(created?.songCount).toBe(1);
    expect((await api(user).song.list.query())[0]?.projectIds).toEqual([created?.id]);
  });
  key(search, 'Escape');
  expect($('.pmp-popover')).toBeNull();
  expect(document.activeElement).toBe(button('Add'));
});

test('pinning: the latest is "Current"; the current pin keeps the button off; "Use latest" clears the pin', async () => {
  const { user, projectId, songIds } = await projectWith(['Takes']);
  await api(user).song.update.mutate({
    id: songIds[0]!,
    data: { title: 'Takes', lyrics: 'second take' },
    versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
  });
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 1, 'the track');
  const confirm = () => $<HTMLButtonElement>('.pvd-confirm')!;
  const row = (label: string) =>
    $$('.pvd-row').find((r) => r.querySelector('.pvd-label')?.textContent?.startsWith(label))!;

  await press($('[aria-label="Pin version…"]'), 'pin');
  await until(() => $$('.pvd-row').length === 3, 'the versions');
  expect($$('.pvd-label').map((l) => l.textContent)).toEqual([
    'Use latest (no pin)',
    'Version 2Current',
    'Version 1',
  ]);
  expect(confirm().disabled).toBe(true);
  await press(row('Version 1').querySelector('input'), 'Version 1');
  expect(confirm().textContent).toBe('Pin version');
  await press(confirm(), 'Pin version');
  await until(() => $('.pvd-modal') === null && $('.pp-track-pin') !== null, 'the pin badge');
  expect($('.pp-track-pin')!.textContent).toBe('v1');
  expect($('.pp-track-pin')!.getAttribute('title')).toBe('Pinned to Version 1');

  await press($('[aria-label="Pin version…"]'), 'pin');
  await until(() => $$('.pvd-row').length === 3, 'the versions');
  expect(row('Version 1').querySelector('input')!.checked).toBe(true);
  expect(confirm().disabled).toBe(true);
  await press(row('Use latest').querySelector('input'), 'Use latest');
  expect(confirm().textContent).toBe('Clear pin');
  await press(confirm(), 'Clear pin');
  await until(() => $('.pp-track-pin') === null, 'the badge to go');
  expect(
    (await api(user).project.getById.query({ id: projectId })).songs[0]!.membership.pinnedVersionId,
  ).toBeNull();
});

test('the gallery offers the first project; a taken name keeps the dialog with its text; a new one opens', async () => {
  const user = await service.createUser();
  show(user, <Projects start={null} />);
  await until(
    () => screenText().includes('Group your songs into albums, books, or setlists'),
    'the empty gallery',
  );
  await press(button('Create your first project'), 'create');
  const name = $<HTMLInputElement>('.cpd-name')!;
  expect(document.activeElement).toBe(name);
  expect($<HTMLButtonElement>('.cpd-submit')!.disabled).toBe(true);
  type(name, 'abc');
  expect($('.cpd-modal .cover-art-glyph')!.textContent).toBe(defaultCover('abc').glyph);
  await api(user).project.create.mutate({ name: 'ABC', type: 'album', cover });
  await press($('.cpd-submit'), 'Create project');
  await until(() => $('.cpd-error') !== null, 'the error');
  expect($('.cpd-error')!.textContent).toBe('A project with that name already exists.');
  type(name, 'Fresh');
  type($<HTMLInputElement>('.cpd-target')!, '12x');
  expect($<HTMLInputElement>('.cpd-target')!.value).toBe('12');
  await press($('.cpd-submit'), 'Create project');
  await until(() => $('.pp-workspace') !== null, 'the new project');
  expect($('.pp-name')!.textContent).toBe('Fresh');
  const created = (await api(user).project.list.query()).find((p) => p.name === 'Fresh');
  expect(created).toMatchObject({ type: 'album', targetCount: 12, cover: defaultCover('Fresh') });
});

test('dragging a row over another moves it there; dropping sends the order', async () => {
  const { user, projectId } = await projectWith(['One', 'Two', 'Three']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 3, 'the tracks');
  const rowOf = (title: string) => $$('.pp-track').find((row) => row.textContent?.includes(title))!;
  const drag = (el: HTMLElement, type: string) =>
    act(() => {
      el.dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));
    });
  drag(rowOf('Three'), 'dragstart');
  drag(rowOf('One'), 'dragover');
  expect(shownTitles()).toEqual(['Three', 'One', 'Two']);
  drag(rowOf('Three'), 'drop');
  await vi.waitFor(async () => expect(await serviceOrder(user, projectId)).toEqual(['Three', 'One', 'Two']));
});

test('a drag released outside a row puts the order back and sends nothing', async () => {
  const { user, projectId } = await projectWith(['One', 'Two', 'Three']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 3, 'the tracks');
  const rowOf = (title: string) => $$('.pp-track').find((row) => row.textContent?.includes(title))!;
  const drag = (el: HTMLElement, type: string) =>
    act(() => {
      el.dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));
    });
  const before = (await api(user).project.getById.query({ id: projectId })).updatedAt;
  drag(rowOf('Three'), 'dragstart');
  drag(rowOf('One'), 'dragover');
  expect(shownTitles()).toEqual(['Three', 'One', 'Two']);
  // Released over the page around the list (or cancelled with Escape): the source only hears the end.
  drag(rowOf('Three'), 'dragend');
  expect(shownTitles()).toEqual(['One', 'Two', 'Three']);
  const after = await api(user).project.getById.query({ id: projectId });
  expect(after.updatedAt).toEqual(before);
  expect(after.songs.map((e) => e.song.title)).toEqual(['One', 'Two', 'Three']);

  // A drop on a row still sends, and its end afterwards keeps the order it sent.
  drag(rowOf('Three'), 'dragstart');
  drag(rowOf('One'), 'dragover');
  drag(rowOf('One'), 'drop');
  drag(rowOf('Three'), 'dragend');
  expect(shownTitles()).toEqual(['Three', 'One', 'Two']);
  await vi.waitFor(async () => expect(await serviceOrder(user, projectId)).toEqual(['Three', 'One', 'Two']));
});

test.each([
  { where: 'the gallery', open: false, shown: 'Could not load your projects.', after: '.project-card' },
  { where: 'the workspace', open: true, shown: 'Could not load this project.', after: '.pp-workspace' },
])('$where while the service is down says so with "Try again", and shows the projects once it is back', async ({
  open,
  shown,
  after,
}) => {
  // A service of its own, stopped and started again on its database and port.
  const scratch = mkdtempSync(join(tmpdir(), 'versari-projects-'));
  onTestFinished(() => rmSync(scratch, { recursive: true, force: true }));
  const databasePath = join(scratch, 'service.sqlite');
  let own = await startTestService({ databasePath });
  const port = Number(new URL(own.url).port);
  const user = await own.createUser();
  const { id } = await own.client({ token: user.token }).project.create.mutate({
    name: 'Kept album',
    type: 'album',
    cover,
  });
  await own.stop();
  try {
    show(user, <Projects start={open ? id : null} />, async () => {}, own.url);
    await until(() => $('.pp-load-error') !== null, 'the error line');
    expect($('.pp-load-error')!.getAttribute('role')).toBe('alert');
    // The reason follows (the test's fetch words a refused connection in its own way).
    expect($('.pp-load-error p')!.textContent).toMatch(new RegExp(`^${shown} \\S`));
    expect(screenText()).not.toContain('Create your first project');
    expect(screenText()).not.toContain('Loading project…');

    own = await startTestService({ databasePath, port });
    await press(button('Try again'), 'Try again');
    await until(() => $(after) !== null, 'the projects');
    expect($('.pp-load-error')).toBeNull();
    expect(screenText()).toContain('Kept album');
  } finally {
    await own.stop().catch(() => undefined);
  }
});

test('a project deleted elsewhere closes the workspace with a toast, open or opened', async () => {
  const { user, projectId } = await projectWith(['One']);
  show(user, <Projects start={projectId} />);
  await until(() => shownTitles().length === 1, 'the tracks');
  await api(user).project.delete.mutate({ id: projectId });
  // Whatever reads the project again (a pull of a song in it, a later visit) meets its absence.
  await act(() => cache.invalidateQueries({ queryKey: projectKeys.allDetails }));
  await until(() => $('.pp-gallery') !== null, 'the gallery');
  expect(toasts).toEqual(['This project is not in your account any more. It may have been deleted elsewhere.']);
  await until(() => screenText().includes('Create your first project'), 'the list without it');
  view!.unmount();
  toasts = [];

  show(user, <Projects start={projectId} />);
  await until(() => $('.pp-gallery') !== null, 'the gallery');
  expect(toasts).toEqual(['This project is not in your account any more. It may have been deleted elsewhere.']);
});
