// @vitest-environment happy-dom
// The version panel and the certificates view over a real service on loopback; only the host's save dialog is a
// double (the page outside the host has none).
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { QueryClientProvider } from '@tanstack/react-query';
import { act, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import {
  createQueryClient,
  createServiceClient,
  setAuthToken,
  setHostBridge,
  trpc,
} from '../api';
import { TimestampsView } from '../certificates/TimestampsView';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { VersionHistoryPanel, type VersionHistoryPanelProps } from './VersionHistoryPanel';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 30_000 });

let service: TestService;
let view: Rendered | null = null;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  setHostBridge(null);
  vi.restoreAllMocks();
});

let n = 0;
const uid = (prefix: string) => `${prefix}_${++n}_${Math.random().toString(36).slice(2, 8)}`;
const api = (user: TestUser) => service.client({ token: user.token });
const everyChange = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0, maxVersionsPerSong: 0 };

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const screenText = () => document.body.textContent ?? '';
const byLabel = (label: string) => $(`[aria-label="${label}"]`);
const button = (text: string) => $$('button').find((b) => b.textContent?.trim() === text) ?? null;
const row = (versionNumber: number) => $(`.vh-row[data-version="${versionNumber}"]`);

async function until(check: () => boolean, what: string) {
  const deadline = Date.now() + 20_000;
  while (!check() && Date.now() < deadline)
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  if (!check()) throw new Error(`never: ${what} (screen: ${screenText().slice(0, 600)})`);
}
async function press(el: HTMLElement | null, what: string) {
  if (!el) throw new Error(`no ${what} (screen: ${screenText().slice(0, 600)})`);
  await act(async () => {
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    el.click();
  });
}

function show(user: TestUser, node: ReactNode) {
  setAuthToken(user.token);
  const client = createServiceClient(service.url);
  const queryClient = createQueryClient();
  view = render(
    <trpc.Provider client={client} queryClient={queryClient}>
      <QueryClientProvider client={queryClient}>{node}</QueryClientProvider>
    </trpc.Provider>,
  );
}

/** A song whose versions hold these lyrics, oldest first; answers its id. */
async function songWithVersions(user: TestUser, lyrics: string[]) {
  const id = uid('song');
  await api(user).song.create.mutate({ id, title: 'Night Drive', lyrics: lyrics[0]! });
  for (const next of lyrics.slice(1))
    await api(user).song.update.mutate({ id, data: { lyrics: next }, versionPreferences: everyChange });
  return id;
}

function Panel(props: Partial<VersionHistoryPanelProps> & { songId: string | null; currentLyrics: string }) {
  return <VersionHistoryPanel onVersionRestored={() => {}} {...props} />;
}

/** The host's save dialog: records what it was asked to write and answers as told. */
function saveDialog(answer: () => Promise<boolean>) {
  const saved: Record<string, unknown>[] = [];
  setHostBridge({
    invoke: <T,>(command: string, args?: Record<string, unknown>) => {
      if (command !== 'export_text_file') return Promise.reject(new Error(`unexpected ${command}`));
      saved.push(args ?? {});
      return answer() as Promise<T>;
    },
  });
  return saved;
}

describe('the version list', () => {
  test('"Current" marks only the first version equal to the stored lyrics; that one has no delete', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['one\n', 'two\n', 'one\n']);
    show(user, <Panel songId={songId} currentLyrics={'one\n'} />);
    await until(() => $$('.vh-row').length === 3, 'three versions');
    expect($$('.vh-row').map((r) => r.dataset.version)).toEqual(['3', '2', '1']);
    expect($$('.vh-current').map((badge) => badge.closest('.vh-row')!.getAttribute('data-version'))).toEqual([
      '3',
    ]);
    expect(byLabel('Delete version 3')).toBeNull();
    expect(byLabel('Delete version 2')).not.toBeNull();
    expect(byLabel('Delete version 1')).not.toBeNull();
    expect(row(2)!.textContent).toContain('+1 / -1');
  });

  test('a single version has no delete and a song in no project no pin; no song shows only the hint', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['only\n']);
    show(user, <Panel songId={songId} currentLyrics="something else" />);
    await until(() => $$('.vh-row').length === 1, 'one version');
    expect(byLabel('Delete version 1')).toBeNull();
    expect(byLabel('Pin to project')).toBeNull();
    expect(byLabel('Timestamp version 1')).not.toBeNull();
    view!.rerender(
      <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
        <QueryClientProvider client={createQueryClient()}>
          <Panel songId={null} currentLyrics="" />
        </QueryClientProvider>
      </trpc.Provider>,
    );
    expect(view!.container.textContent).toBe('Create or open a song to browse its version history.');
  });

  test('the compare view diffs the selected version against the current lyrics; a row selects by Enter', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['a\nb\nc', 'a\nc']);
    show(user, <Panel songId={songId} currentLyrics={'a\nc'} />);
    await until(() => $('.vh-compare') !== null, 'the compare view');
    expect($('.vh-compare-title')!.textContent).toBe('Comparing version 2 to current lyrics');
    expect(button('Restore')!.hasAttribute('disabled')).toBe(true);
    await act(async () => {
      row(1)!.focus();
      row(1)!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    expect($('.vh-compare-title')!.textContent).toBe('Comparing version 1 to current lyrics');
    expect($('.vh-compare-summary')!.textContent).toBe('0 added · 1 removed · 2 unchanged');
    expect($$('.vh-diff-line').map((line) => line.textContent)).toEqual(['·1 / 1a', '-2 / —b', '·3 / 2c']);
    expect(row(1)!.classList.contains('active')).toBe(true);
    expect(button('Restore')!.hasAttribute('disabled')).toBe(false);
  });

  test("a failed list shows the service's message; another song starts again from its first version", async () => {
    const user = await service.createUser();
    const first = await songWithVersions(user, ['a\n', 'b\n']);
    const second = await songWithVersions(user, ['c\n', 'd\n', 'e\n']);
    const client = createServiceClient(service.url);
    const queryClient = createQueryClient();
    const mount = (songId: string) => (
      <trpc.Provider client={client} queryClient={queryClient}>
        <QueryClientProvider client={queryClient}>
          <Panel songId={songId} currentLyrics="" />
        </QueryClientProvider>
      </trpc.Provider>
    );
    setAuthToken(user.token);
    view = render(mount('song_not_on_the_service'));
    await until(() => $('.vh-error') !== null, 'the failed list');
    expect($('.vh-error')!.textContent).not.toBe('');
    expect($('.vh-list')).toBeNull();

    view.rerender(mount(first));
    await until(() => row(1) !== null, "the first song's versions");
    await press(row(1), 'version 1');
    expect($('.vh-compare-title')!.textContent).toBe('Comparing version 1 to current lyrics');
    view.rerender(mount(second));
    await until(() => row(3) !== null, "the second song's versions");
    expect($('.vh-compare-title')!.textContent).toBe('Comparing version 3 to current lyrics');
    expect(row(3)!.classList.contains('active')).toBe(true);
  });

  test('opened again, the panel reads the list afresh: a conflict saved meanwhile shows, though the list was cached', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['mine\n']);
    const base = (await api(user).song.list.query()).find((s) => s.id === songId)!.updatedAt;
    const client = createServiceClient(service.url);
    const queryClient = createQueryClient();
    const mount = (open: boolean) => (
      <trpc.Provider client={client} queryClient={queryClient}>
        <QueryClientProvider client={queryClient}>
          {open && <Panel songId={songId} currentLyrics={'mine\n'} />}
        </QueryClientProvider>
      </trpc.Provider>
    );
    setAuthToken(user.token);
    view = render(mount(true));
    await until(() => $$('.vh-row').length === 1, 'the one version');
    view.rerender(mount(false));
    // Another device's edit, then this device's own edit based on what it had: the service keeps both.
    await api(user).song.update.mutate({
      id: songId,
      data: { lyrics: 'theirs\n' },
      versionPreferences: everyChange,
    });
    const answer = await api(user).song.update.mutate({
      id: songId,
      data: { lyrics: 'mine, edited\n' },
      baseUpdatedAt: new Date(base).toISOString(),
      editedAt: new Date().toISOString(),
      versionPreferences: everyChange,
    });
    expect(answer.conflict).toBe(true);
    const versions = (await api(user).song.listVersions.query({ songId, limit: 20 })).items;
    expect(versions.length).toBeGreaterThan(2);

    view.rerender(mount(true));
    await until(() => $$('.vh-row').length === versions.length, 'the versions saved meanwhile');
    expect($$('.vh-row').map((r) => r.dataset.version)).toEqual(versions.map((v) => String(v.versionNumber)));
  });

  test('more than 100 versions: the list grows by 20 up to 100 and then says so', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(
      user,
      Array.from({ length: 102 }, (_, i) => `take ${i}`),
    );
    show(user, <Panel songId={songId} currentLyrics="" />);
    await until(() => $$('.vh-row').length === 20, 'the first page');
    for (const shown of [40, 60, 80, 100]) {
      await press(button('Load more versions'), 'Load more versions');
      await until(() => $$('.vh-row').length === shown, `${shown} versions`);
    }
    expect(button('Load more versions')).toBeNull();
    expect(screenText()).toContain('Showing the first 100 versions.');
  });
});

describe('actions', () => {
  test('pin to a project, see the check and the chip, unpin through the checked item; delete warns of the pin', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['first\n', 'second\n']);
    const name = uid('Album');
    const { id: projectId } = await api(user).project.create.mutate({
      name,
      type: 'album',
      cover: { kind: 'gradient', gradientFrom: '#112233', gradientTo: '#445566', angle: 90, glyph: '⭐' },
    });
    await api(user).project.addSong.mutate({ projectId, songId });
    show(user, <Panel songId={songId} currentLyrics={'second\n'} />);
    await until(() => $$('.vh-pin').length === 2, 'the pin buttons');

    await press(row(1)!.querySelector<HTMLElement>('.vh-pin'), 'the pin button');
    const menu = () => $(`[role="menu"][aria-label="Pin version 1 to a project"]`);
    await until(() => menu()?.style.visibility === 'visible', 'the placed menu');
    expect(document.activeElement?.textContent).toBe(name);
    expect(row(2)!.classList.contains('active')).toBe(true);
    await press($('.vh-pin-item'), 'the project item');
    expect(menu()).toBeNull();
    await until(() => row(1)!.querySelector(`[title="Pinned in ${name}"]`) !== null, 'the pin chip');

    await press(row(1)!.querySelector<HTMLElement>('.vh-pin'), 'the pin button');
    await until(() => $('.vh-pin-item')?.getAttribute('aria-checked') === 'true', 'the checked item');
    expect($('.vh-pin-item')!.textContent).toBe(`${name}✓`);
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(row(1)!.querySelector('.vh-pin'));

    await press(byLabel('Delete version 1'), 'delete');
    expect($('.confirm-dialog-body')!.textContent).toBe(
      `Delete version 1? This cannot be undone. This version is pinned in "${name}" — deleting clears that pin.`,
    );
    await press(button('Cancel'), 'Cancel');

    await press(row(1)!.querySelector<HTMLElement>('.vh-pin'), 'the pin button');
    await until(() => $('.vh-pin-item') !== null, 'the menu');
    await press($('.vh-pin-item'), 'the checked item');
    await until(() => row(1)!.querySelector(`[title="Pinned in ${name}"]`) === null, 'the chip gone');
    const detail = await api(user).project.getById.query({ id: projectId });
    expect(detail.songs[0]!.membership.pinnedVersionId ?? null).toBeNull();
  });

  test('restore after confirming: the service takes the old lyrics and the store is reconciled', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['old words\n', 'new words\n']);
    const order: string[] = [];
    show(
      user,
      <Panel
        songId={songId}
        currentLyrics={'new words\n'}
        guardAction={async (action) => {
          order.push('guard');
          await action();
        }}
        flushSongChanges={async () => void order.push('flush')}
        onVersionRestored={() => void order.push('reconciled')}
      />,
    );
    await until(() => row(1) !== null, 'the versions');
    await press(row(1), 'version 1');
    await press(button('Restore'), 'Restore');
    expect($('.confirm-dialog-body')!.textContent).toBe(
      'Restore version 1? This will replace the current lyrics with that saved draft.',
    );
    await press(button('Restore version'), 'Restore version');
    await until(() => order.includes('reconciled'), 'the reconcile');
    expect(order).toEqual(['guard', 'flush', 'reconciled']);
    const song = (await api(user).song.list.query()).find((s) => s.id === songId)!;
    expect(song.lyrics).toBe('old words\n');
    await until(() => $$('.vh-row').length === 3, 'the restored lyrics as a new version');
  });

  test('a refused delete shows the service message and changes nothing', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['x\n', 'y\n']);
    show(user, <Panel songId={songId} currentLyrics="neither" />);
    await until(() => $$('.vh-row').length === 2, 'the versions');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // Another device deletes the version meanwhile: this one is then the last and cannot go.
    await api(user).song.deleteVersion.mutate({ songId, versionNumber: 2 });
    await press(byLabel('Delete version 1'), 'delete');
    await press(button('Delete version'), 'Delete version');
    await until(() => $('.vh-error[role="alert"]') !== null, 'the action error');
    expect(console.error).toHaveBeenCalledWith('Failed to delete song version:', expect.anything());
    expect((await api(user).song.listVersions.query({ songId, limit: 20 })).items).toHaveLength(1);
  });
});

describe('certificates', () => {
  test('timestamp a version: the file is saved as issued, the chip shows, and the button now saves it', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['verse\n', 'chorus\n']);
    const saved = saveDialog(async () => true);
    show(user, <Panel songId={songId} currentLyrics={'chorus\n'} />);
    await until(() => byLabel('Timestamp version 1') !== null, 'the certificate button');
    await press(byLabel('Timestamp version 1'), 'Timestamp version 1');
    expect($('.confirm-dialog-title')!.textContent).toBe('Create a proof-of-date certificate?');
    expect($('.confirm-dialog-body')!.textContent).toMatch(
      /^This records that version 1 existed today, .* never leave your account\.\n\nThis is not a copyright registration\./,
    );
    await press(button('Create certificate'), 'Create certificate');
    await until(() => saved.length === 1, 'the save dialog');
    await until(() => row(1)!.querySelector('.vh-chip--timestamped') !== null, 'the Timestamped chip');
    expect(byLabel('Save the certificate for version 1')).not.toBeNull();
    expect(byLabel('Timestamp version 2')).not.toBeNull();

    const [summary] = (await api(user).timestamp.list.query({ songId })).items;
    const { certificate } = await api(user).timestamp.get.query({ id: summary!.id });
    expect(saved[0]).toMatchObject({
      contents: `${JSON.stringify(certificate, null, 2)}\n`,
      filterName: 'Versari Timestamp Certificate',
      filterExtensions: ['vrts'],
    });
    expect(saved[0]!.suggestedName).toMatch(/^Night Drive - timestamp \d{4}-\d{2}-\d{2}\.vrts$/);

    await press(byLabel('Save the certificate for version 1'), 'the download');
    await until(() => saved.length === 2, 'the second save');
    expect(saved[1]!.contents).toBe(saved[0]!.contents);
    expect($('.vh-error')).toBeNull();
  });

  test('a cancelled save shows nothing; a save that fails says the certificate is on the account', async () => {
    const user = await service.createUser();
    const songId = await songWithVersions(user, ['a\n', 'b\n']);
    let answer = async () => false;
    saveDialog(() => answer());
    vi.spyOn(console, 'error').mockImplementation(() => {});
    show(user, <Panel songId={songId} currentLyrics={'b\n'} />);
    await until(() => byLabel('Timestamp version 2') !== null, 'the certificate button');
    await press(byLabel('Timestamp version 2'), 'Timestamp version 2');
    await press(button('Create certificate'), 'Create certificate');
    await until(() => byLabel('Save the certificate for version 2') !== null, 'the created certificate');
    expect($('.vh-error')).toBeNull();

    answer = () => Promise.reject(new Error('disk full'));
    await press(byLabel('Timestamp version 1'), 'Timestamp version 1');
    await press(button('Create certificate'), 'Create certificate');
    await until(() => $('.vh-error') !== null, 'the action error');
    expect($('.vh-error')!.textContent).toBe(
      'The certificate was created and is saved to your account, but the file could not be written. Use the download action on this version to try again.',
    );
    expect(console.error).toHaveBeenCalledWith('Failed to save certificate file:', expect.any(Error));
    await press(byLabel('Save the certificate for version 1'), 'the download');
    await until(() => $('.vh-error')?.textContent === 'Could not save that certificate.', 'the download error');
  });

  test('the Timestamps view: badges by song status, no chip without a version, one download at a time', async () => {
    const user = await service.createUser();
    const kept = await songWithVersions(user, ['kept\n']);
    const binned = await songWithVersions(user, ['binned\n', 'binned again\n']);
    const certify = async (songId: string, index: number) => {
      const versions = (await api(user).song.listVersions.query({ songId, limit: 20 })).items;
      await api(user).timestamp.create.mutate({ songId, versionId: versions[index]!.id });
    };
    await certify(kept, 0);
    await certify(binned, 0);
    await certify(binned, 1);
    await api(user).song.deleteVersion.mutate({ songId: binned, versionNumber: 2 });
    await api(user).song.delete.mutate({ id: binned });
    let release: (written: boolean) => void = () => {};
    const saved = saveDialog(() => new Promise<boolean>((resolve) => (release = resolve)));
    show(user, <TimestampsView />);
    await until(() => $$('.ts-row').length === 3, 'three certificates');
    const rows = $$('.ts-row');
    const chips = rows.map((r) => r.querySelector('.ts-chip')?.textContent ?? null);
    expect(chips.filter((chip) => chip === null)).toHaveLength(1);
    const trashed = rows.filter((r) => r.querySelector('.ts-badge')?.textContent === 'Song in Recently Deleted');
    expect(trashed).toHaveLength(2);
    expect(trashed[0]!.querySelector('.ts-badge')!.getAttribute('title')).toBe(
      'The song is in the bin. Restoring it brings it back; this certificate is unaffected either way.',
    );

    await press(rows[0]!.querySelector('.ts-download'), 'Download');
    await until(() => saved.length === 1, 'the save dialog');
    expect(rows[0]!.querySelector('.ts-download')!.textContent).toBe('Preparing…');
    expect($$('.ts-download').every((b) => b.hasAttribute('disabled'))).toBe(true);
    await act(async () => release(true));
    await until(() => $$('.ts-download').every((b) => !b.hasAttribute('disabled')), 'the downloads free');
    expect(screenText()).toContain('This is not a copyright registration.');
  });
});
