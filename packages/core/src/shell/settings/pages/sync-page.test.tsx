// @vitest-environment happy-dom
// The Sync & Backup page with the real provider hook, connected to the providers' stand-ins of a real service.
/// <reference types="node" />
import { request } from 'node:http';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { act, useSyncExternalStore } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { PreferencesStore, defaultPreferences, type Preferences } from '../../../prefs';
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
        answer.on('end', () => resolve({ status: answer.statusCode ?? 0, location: answer.headers.location, text }));
      },
    );
    call.on('error', reject);
    call.end(body);
  });
}

/** The stand-in's consent page answered with one of its two buttons; the return address's query. */
async function answerConsent(url: string, decision: 'allow' | 'deny'): Promise<URLSearchParams> {
  const page = await http(url);
  if (!page.text.includes('>Allow<')) throw new Error(`no consent page (${page.status})`);
  const form = new URLSearchParams(new URL(url).searchParams);
  form.set('decision', decision);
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

/** The page over a real store, with the stand-ins' pop-up answered as the user would. */
async function mountSync(decision: 'allow' | 'deny', initial?: (p: Preferences) => void) {
  const clientId = `sync-page-${process.pid}-${++clients}`;
  for (const provider of ['dropbox', 'onedrive', 'google-drive'] as const) {
    await service.registerProviderClient(provider, clientId, TEST_REDIRECT_URI);
  }
  const document = defaultPreferences();
  initial?.(document);
  let stored = JSON.stringify(document);
  const store = new PreferencesStore({ load: () => stored, save: (text) => (stored = text) });
  const runPopup = vi.fn(async (url: string, state: string) => {
    const answer = await answerConsent(url, decision);
    if (answer.get('state') !== state) throw new Error('state mismatch');
    const code = answer.get('code');
    if (!code) throw new Error(`Provider error: ${answer.get('error')}`);
    return code;
  });
  const deps = { settings: standInSettings(service.url, clientId), redirectUri: TEST_REDIRECT_URI, runPopup };
  function Wired() {
    const prefs = useSyncExternalStore(store.subscribe, store.getSnapshot);
    return (
      <SyncSettingsPage
        prefs={prefs.sync}
        patch={(patch) => void store.updateSection('sync', patch)}
        accountId={`acct-${clients}`}
        providerAuth={deps}
      />
    );
  }
  view = render(<Wired />);
  // The hook looks for stored tokens first.
  await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  const rows = () => [...view!.container.querySelectorAll<HTMLElement>('.setting-row')];
  const row = (label: string) => rows().find((r) => r.querySelector('.setting-row-label')?.textContent === label);
  const choose = (label: string, value: string) =>
    act(() => {
      const select = row(label)!.querySelector('select')!;
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, value);
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
  const button = (text: string) =>
    [...view!.container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  return { store, runPopup, row, choose, button };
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
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, 'Versari Backups');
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
] as const)('companion $app with relay $relay: muted $muted, "$status"', async ({ app, relay, muted, status }) => {
  const page = await mountSync('allow', (p) => {
    p.sync.connectedCloudApp = app;
    p.sync.cloudRelayMode = relay;
  });
  expect(page.row('Cloud Relay')!.classList.contains('muted')).toBe(muted);
  expect(page.row('Relay Status')!.querySelector('.setting-row-control')!.textContent).toBe(status);
}, 60_000);
