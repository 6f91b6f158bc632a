// @vitest-environment happy-dom
// The Sync & Backup page with the real provider hook, connected to the providers' stand-ins of a real service.
/// <reference types="node" />
import { request } from 'node:http';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act, useSyncExternalStore } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { PreferencesStore, defaultPreferences, type Preferences } from '../../../prefs';
import {
  createStorageAdapter,
  createStorageOAuthTokenStore,
  type CloudProvider,
  type StorageAdapter,
} from '../../../storage/providers';
import { standInSettings, TEST_REDIRECT_URI } from '../../../storage/providers/standInFlow';
import { render, type Rendered } from '../../toasts/renderForTest';
import { SyncSettingsPage } from './SyncSettingsPage';

let service: TestService;
let clients = 0;
beforeAll(async () => {
  service = await startTestService({ providerStandIns: true });
}, 60_000);
afterAll(() => service?.stop());

/** One plain HTTP exchange, as the pop-up's own navigation makes it (no cross-origin rules apply there). */
function http(url: string, body?: string): Promise<{ status: number; location?: string; text: string }> {
  return new Promise((resolve, reject) => {
    const call = request(
      url,
      body === undefined
        ? { method: 'GET' }
        : { method: 'POST', headers: { 'content-type': 'application/x-www-form-urlencoded' } },
      (answer) => {
        let text = '';
        answer.setEncoding('utf8');
        answer.on('data', (chunk: string) => (text += chunk));
        answer.on('end', () =>
          resolve({ status: answer.statusCode ?? 0, location: answer.headers.location, text }),
        );
      },
    );
    call.on('error', reject);
    call.end(body);
  });
}

/**
 * The stand-in's consent page answered with one of its two buttons, signed in as the account; the return
 * address's query.
 */
async function answerConsent(
  url: string,
  decision: 'allow' | 'deny',
  account: TestUser,
): Promise<URLSearchParams> {
  const page = await http(url);
  if (!page.text.includes('>Allow<')) throw new Error(`no consent page (${page.status})`);
  const form = new URLSearchParams(new URL(url).searchParams);
  form.set('decision', decision);
  form.set('email', account.email);
  form.set('password', account.password);
  const answer = await http(url.split('?')[0]!, form.toString());
  if (answer.status !== 302 || !answer.location) throw new Error(`consent answered ${answer.status}`);
  return new URL(answer.location).searchParams;
}

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  localStorage.clear();
});

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 500 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${view?.container.textContent}")`);
}

/**
 * The way to the stand-ins, made slow on demand: a request that `hold` picks waits, before it reaches the
 * service, until the test lets it go.
 */
function slowProviders() {
  const waiting: { what: string; go: () => void }[] = [];
  let pick: ((what: string) => boolean) | null = null;
  const fetchThrough: typeof fetch = async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    const what = `${init?.method ?? 'GET'} ${url.pathname}${url.search}`;
    if (pick?.(what)) await new Promise<void>((go) => waiting.push({ what, go }));
    return globalThis.fetch(input, init);
  };
  return {
    fetch: fetchThrough,
    hold: (which: (what: string) => boolean) => (pick = which),
    waiting,
    /** Lets every held request go and holds no more. */
    releaseAll: () => {
      pick = null;
      for (const request of waiting.splice(0)) request.go();
    },
  };
}

/** The page over a real store, with the stand-ins' pop-up answered as the user would. */
async function mountSync(
  decision: 'allow' | 'deny',
  initial?: (p: Preferences) => void,
  fetchThrough?: typeof fetch,
) {
  const clientId = `sync-page-${process.pid}-${++clients}`;
  for (const provider of ['dropbox', 'onedrive', 'google-drive'] as const) {
    await service.registerProviderClient(provider, clientId, TEST_REDIRECT_URI);
  }
  const document = defaultPreferences();
  initial?.(document);
  let stored = JSON.stringify(document);
  const store = new PreferencesStore({ load: () => stored, save: (text) => void (stored = text) });
  // Each page signs in to the stand-ins as an account of its own, so each starts with empty drives.
  const account = await service.createUser();
  const runPopup = vi.fn(async (url: string, state: string) => {
    const answer = await answerConsent(url, decision, account);
    if (answer.get('state') !== state) throw new Error('state mismatch');
    const code = answer.get('code');
    if (!code) throw new Error(`Provider error: ${answer.get('error')}`);
    return code;
  });
  const settings = standInSettings(service.url, clientId);
  const deps = {
    settings,
    redirectUri: TEST_REDIRECT_URI,
    runPopup,
    ...(fetchThrough ? { fetch: fetchThrough } : {}),
  };
  const accountId = `acct-${clients}`;
  function Wired() {
    const prefs = useSyncExternalStore(store.subscribe, store.getSnapshot);
    return (
      <SyncSettingsPage
        prefs={prefs.sync}
        patch={(patch) => void store.updateSection('sync', patch)}
        accountId={accountId}
        providerAuth={deps}
      />
    );
  }
  view = render(<Wired />);
  // The hook looks for stored tokens first.
  await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  const rows = () => [...view!.container.querySelectorAll<HTMLElement>('.setting-row')];
  const row = (label: string) =>
    rows().find((r) => r.querySelector('.setting-row-label')?.textContent === label);
  const choose = (label: string, value: string) =>
    act(() => {
      const select = row(label)!.querySelector('select')!;
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, value);
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
  const button = (text: string) =>
    [...view!.container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  /** The page's access token there. */
  const token = (provider: CloudProvider): string => {
    const tokens = createStorageOAuthTokenStore(accountId).get(provider);
    if (!tokens) throw new Error(`${provider} is not connected`);
    return tokens.accessToken;
  };
  /** The drive the page is connected to, as the test sees it directly. */
  const drive = (provider: CloudProvider): StorageAdapter =>
    createStorageAdapter({ provider, accessToken: token(provider), settings });
  return { store, runPopup, row, choose, button, drive, token };
}

describe('choosing the backup provider', () => {
  test('Dropbox while idle connects at once; a folder is then created and chosen there', async () => {
    const page = await mountSync('allow');
    expect(page.row('Connection')).toBeUndefined();
    page.choose('Backup Provider', 'dropbox');
    expect(page.store.getSnapshot().sync.backupProvider).toBe('dropbox');
    await until(() => page.row('Connection')?.textContent?.includes('Connected') === true, '"Connected"');
    expect(page.runPopup).toHaveBeenCalledTimes(1);
    expect(page.row('Connection')!.querySelector('.setting-row-desc')?.textContent).toBe(
      'Authenticate with Dropbox to enable folder browsing',
    );
    expect(page.row('Backup Folder')!.querySelector('.setting-row-desc')?.textContent).toBe(
      'Browse and select a folder in Dropbox',
    );

    act(() => page.row('Backup Folder')!.querySelector<HTMLButtonElement>('.folder-picker-trigger')!.click());
    await until(() => view!.container.querySelector('.folder-picker-empty') !== null, 'the empty drive');
    act(() => page.button('New Folder')!.click());
    const input = view!.container.querySelector<HTMLInputElement>('.folder-picker-new-folder-input')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(
        input,
        'Versari Backups',
      );
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => page.button('Create')!.click());
    await until(() => view!.container.querySelector('.folder-picker-item-name') !== null, 'the new folder');
    act(() => view!.container.querySelector<HTMLButtonElement>('.folder-picker-item')!.click());
    await until(() => page.button('Select "Versari Backups"') !== undefined, 'inside the folder');
    act(() => page.button('Select "Versari Backups"')!.click());
    expect(page.store.getSnapshot().sync.backupLocationPath).toBe('Versari Backups');
  }, 60_000);

  test('a provider in error is not asked again on switching back; its row offers "Retry"', async () => {
    const page = await mountSync('deny');
    page.choose('Backup Provider', 'onedrive');
    await until(() => page.row('Connection')?.textContent?.includes('Error') === true, '"Error"');
    expect(page.row('Connection')!.textContent).toContain('Provider error: access_denied');
    expect(page.button('Retry')).toBeDefined();
    page.choose('Backup Provider', 'local');
    page.choose('Backup Provider', 'onedrive');
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(page.runPopup).toHaveBeenCalledTimes(1);
  }, 60_000);

  test('Local folder opens nothing and shows the path field with "Browse…"', async () => {
    const page = await mountSync('allow', (p) => (p.sync.backupProvider = 'dropbox'));
    page.choose('Backup Provider', 'local');
    expect(page.runPopup).not.toHaveBeenCalled();
    expect(page.row('Connection')).toBeUndefined();
    const folder = page.row('Backup Folder')!;
    expect(folder.querySelector('.setting-row-desc')?.textContent).toBe('Absolute path on this device');
    expect(folder.querySelector('.local-folder-picker-input')).not.toBeNull();
    expect(folder.querySelector('.local-folder-picker-browse')?.textContent).toBe('Browse…');
  }, 60_000);

  test('iCloud Drive needs no connection and lists no folders', async () => {
    const page = await mountSync('allow');
    page.choose('Backup Provider', 'icloud');
    expect(page.runPopup).not.toHaveBeenCalled();
    expect(page.row('Connection')).toBeUndefined();
    act(() => page.row('Backup Folder')!.querySelector<HTMLButtonElement>('.folder-picker-trigger')!.click());
    await until(() => view!.container.querySelector('.folder-picker-empty') !== null, '"No folders found"');
  }, 60_000);
});

test.each([
  { app: 'none', relay: 'automatic', muted: true, status: 'Relay inactive' },
  { app: 'dropbox', relay: 'off', muted: false, status: 'Relay inactive' },
  { app: 'dropbox', relay: 'automatic', muted: false, status: 'Ready for cross-cloud handoff' },
] as const)(
  'companion $app with relay $relay: muted $muted, "$status"',
  async ({ app, relay, muted, status }) => {
    const page = await mountSync('allow', (p) => {
      p.sync.connectedCloudApp = app;
      p.sync.cloudRelayMode = relay;
    });
    expect(page.row('Cloud Relay')!.classList.contains('muted')).toBe(muted);
    expect(page.row('Relay Status')!.querySelector('.setting-row-control')!.textContent).toBe(status);
  },
  60_000,
);

describe('the cloud folder picker', () => {
  const inPicker = <T extends Element>(selector: string) => [
    ...view!.container.querySelectorAll<T & HTMLElement>(`.folder-picker-open ${selector}`),
  ];
  const crumbs = () => inPicker('.folder-picker-crumb').map((crumb) => crumb.textContent);
  const shownNames = () => inPicker('.folder-picker-item-name').map((name) => name.textContent);
  const settled = () => inPicker('.folder-picker-loading').length === 0;
  const press = (element: HTMLElement | undefined) =>
    act(() => {
      if (!element) throw new Error(`nothing to press (screen: "${view?.container.textContent}")`);
      element.click();
    });
  const typeNewName = (text: string) =>
    act(() => {
      const input = view!.container.querySelector<HTMLInputElement>('.folder-picker-new-folder-input')!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  const names = async (adapter: StorageAdapter, path?: string) =>
    (await adapter.listDirectories(path)).map((entry) => entry.name).sort();

  async function connectedTo(provider: CloudProvider, fetchThrough?: typeof fetch) {
    const page = await mountSync('allow', undefined, fetchThrough);
    page.choose('Backup Provider', provider);
    await until(() => page.row('Connection')?.textContent?.includes('Connected') === true, '"Connected"');
    return page;
  }
  const openPicker = async (page: Awaited<ReturnType<typeof mountSync>>) => {
    press(page.row('Backup Folder')!.querySelector<HTMLButtonElement>('.folder-picker-trigger')!);
    await until(() => inPicker('.folder-picker-list').length === 1 && settled(), 'the first listing');
  };

  test('a create holds every button until it ends, then lists the folder it was made in', async () => {
    const slow = slowProviders();
    const page = await connectedTo('dropbox', slow.fetch);
    const drive = page.drive('dropbox');
    for (const path of ['A', 'B', 'A/old']) await drive.createDirectory(path);
    await openPicker(page);
    expect(shownNames()).toEqual(['A', 'B']);
    press(inPicker<HTMLButtonElement>('.folder-picker-item')[0]);
    await until(() => settled() && shownNames().join() === 'old', 'the listing of A');

    press(page.button('New Folder'));
    typeNewName('new');
    slow.hold((what) => what.startsWith('POST') && what.includes('/files/create_folder'));
    press(page.button('Create'));
    await until(() => slow.waiting.length === 1, 'the create on its way');
    const buttons = inPicker<HTMLButtonElement>('button');
    expect(buttons.filter((b) => !b.disabled).map((b) => b.textContent)).toEqual([]);
    // The way out while it runs: the top of the breadcrumbs.
    press(inPicker<HTMLButtonElement>('.folder-picker-crumb')[0]);
    slow.releaseAll();
    await until(() => settled() && shownNames().includes('new'), 'the reloaded listing');
    expect(crumbs()).toEqual(['Dropbox', 'A']);
    expect(shownNames().sort()).toEqual(['new', 'old']);
    expect(await names(drive)).toEqual(['A', 'B']);
    expect(await names(drive, 'A')).toEqual(['new', 'old']);
  }, 60_000);

  test('Google Drive: a double click on "Create" makes one folder', async () => {
    const slow = slowProviders();
    const page = await connectedTo('google-drive', slow.fetch);
    await openPicker(page);
    press(page.button('New Folder'));
    typeNewName('Once');
    slow.hold((what) => what.startsWith('POST') && what.includes('/drive/v3/files'));
    press(page.button('Create'));
    press(page.button('Create'));
    await until(() => slow.waiting.length > 0, 'the create on its way');
    slow.releaseAll();
    await until(() => settled() && shownNames().length > 0, 'the reloaded listing');
    expect(shownNames()).toEqual(['Once']);
    expect(await names(page.drive('google-drive'))).toEqual(['Once']);
  }, 60_000);

  test('Google Drive: of two folders of one name, the one clicked is listed and deleted', async () => {
    const page = await connectedTo('google-drive');
    const drive = page.drive('google-drive');
    await drive.createDirectory('Same');
    await drive.createDirectory('Same');
    // The stand-in lists folders of one name by id: the second row is the folder of the larger id.
    const [first, second] = (await drive.listDirectories()).map((entry) => entry.id);
    await drive.createDirectory('Same/inner', second);
    expect(await names(drive, 'Same')).toEqual([]);

    await openPicker(page);
    expect(shownNames()).toEqual(['Same', 'Same']);
    press(inPicker<HTMLButtonElement>('.folder-picker-item')[1]);
    await until(() => settled() && shownNames().length > 0, 'the listing of the second "Same"');
    expect(shownNames()).toEqual(['inner']);

    press(page.button('Back'));
    await until(() => settled() && shownNames().length === 2, 'the top level');
    press(inPicker<HTMLButtonElement>('.folder-picker-delete')[1]);
    press(
      [...view!.container.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button')].find(
        (b) => b.textContent === 'Delete',
      ),
    );
    await until(() => settled() && shownNames().length === 1, 'the listing after the delete');
    expect((await drive.listDirectories()).map((entry) => entry.id)).toEqual([first]);
  }, 60_000);

  test.each(['dropbox', 'onedrive', 'google-drive'] as const)(
    '%s: the backups the service made with the connection are listed in their folder, not as folders',
    async (provider) => {
      const page = await connectedTo(provider);
      const user = await service.createUser();
      const client = service.client({ token: user.token });
      const songId = `song_listed_${provider.replace('-', '_')}`;
      await client.song.create.mutate({ id: songId, title: 'Listed', lyrics: 'la\n' });
      await client.storage.backupAll.mutate({
        provider,
        basePath: 'Backups',
        accessToken: page.token(provider),
      });
      await page.drive(provider).createDirectory('Backups/Older');
      await act(() => page.store.updateSection('sync', { backupLocationPath: 'Backups' }));
      await openPicker(page);
      expect(crumbs()).toEqual([expect.any(String), 'Backups']);
      const files = inPicker('.folder-picker-file');
      expect(files.map((file) => file.textContent)).toEqual([
        expect.stringMatching(new RegExp(`^Listed \\[${songId}\\] \\d{4}-.*Z\\.vrsi$`)),
      ]);
      expect(files[0]!.querySelector('button')).toBeNull();
      expect(inPicker('.folder-picker-item-row').map((row) => row.textContent)).toEqual(['Older']);
    },
    60_000,
  );

  test('switching provider closes the picker and clears the folder', async () => {
    const page = await connectedTo('dropbox');
    await page.drive('dropbox').createDirectory('Keep');
    await openPicker(page);
    press(inPicker<HTMLButtonElement>('.folder-picker-item')[0]);
    await until(() => page.button('Select "Keep"') !== undefined, 'inside Keep');
    press(page.button('Select "Keep"'));
    expect(page.store.getSnapshot().sync.backupLocationPath).toBe('Keep');
    await openPicker(page);
    expect(crumbs()).toEqual(['Dropbox', 'Keep']);

    page.choose('Backup Provider', 'google-drive');
    expect(page.store.getSnapshot().sync.backupLocationPath).toBe('');
    const folderRow = page.row('Backup Folder')!;
    expect(folderRow.querySelector('.folder-picker-open')).toBeNull();
    expect(folderRow.querySelector('.folder-picker-value')?.textContent).toBe(
      'Select folder in Google Drive…',
    );
    // Choosing the provider already chosen keeps the folder.
    act(() => page.store.updateSection('sync', { backupLocationPath: 'There' }));
    page.choose('Backup Provider', 'google-drive');
    expect(page.store.getSnapshot().sync.backupLocationPath).toBe('There');
  }, 60_000);
});
