// @vitest-environment happy-dom
// The Account page against a real service: the export file's content, and the deletion with its refusals.
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, setHostBridge, trpc } from '../../../api';
import { setNotificationHandler } from '../../toasts/notify';
import { render, type Rendered } from '../../toasts/renderForTest';
import { AccountSettingsPage } from './AccountSettingsPage';

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
}, 60_000);
afterAll(() => service?.stop());

let view: Rendered | null = null;
let stopToasts = () => {};
afterEach(() => {
  view?.unmount();
  view = null;
  stopToasts();
  setAuthToken(null);
  setHostBridge(null);
  vi.restoreAllMocks();
});

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 500 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${view?.container.textContent}")`);
}

interface Saved {
  suggestedName: string;
  contents: string;
  filterName: string | null;
  filterExtensions: string[] | null;
}

/** The page signed in as `user`, with the host's save dialog answering `save` and the toasts and calls kept. */
function show(user: TestUser, save: 'write' | 'cancel' | 'fail' = 'write', now = () => new Date()) {
  setAuthToken(user.token);
  const saved: Saved[] = [];
  setHostBridge({
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      if (command !== 'export_text_file') throw new Error(`unexpected ${command}`);
      if (save === 'fail') throw new Error('Cannot write file: Permission denied');
      saved.push(args as unknown as Saved);
      return (save === 'write') as T;
    },
  });
  const toasts: string[] = [];
  stopToasts = setNotificationHandler((kind, message) => toasts.push(`${kind}: ${message}`));
  const bodies: string[] = [];
  const fetch = globalThis.fetch;
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    if (typeof init?.body === 'string') bodies.push(init.body);
    return fetch(input, init);
  });
  const calls: string[] = [];
  view = render(
    <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
      <AccountSettingsPage
        now={now}
        onClose={() => calls.push('onClose')}
        onAccountDeleted={() => calls.push('onAccountDeleted')}
      />
    </trpc.Provider>,
  );
  const button = (text: string) =>
    [...view!.container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  const type = (label: string, value: string) =>
    act(() => {
      const input = view!.container.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  return { saved, toasts, bodies, calls, button, type };
}

describe('Export My Data', () => {
  test('saves what the service holds now, twice in a row, as indented JSON named for the UTC day', async () => {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    await client.song.create.mutate({ id: 'song_first_export', title: 'First', lyrics: 'one' });
    const page = show(user, 'write', () => new Date('2027-03-01T23:30:00Z'));
    act(() => page.button('Export')!.click());
    expect(page.button('Preparing…')?.disabled).toBe(true);
    await until(() => page.toasts.length === 1, 'the first toast');
    await client.song.create.mutate({ id: 'song_second_export', title: 'Second', lyrics: 'two' });
    act(() => page.button('Export')!.click());
    await until(() => page.toasts.length === 2, 'the second toast');

    expect(page.toasts).toEqual(['info: Your data export is ready.', 'info: Your data export is ready.']);
    expect(page.saved.map((s) => [s.suggestedName, s.filterName, s.filterExtensions])).toEqual([
      ['versari-data-2027-03-01.json', 'JSON', ['json']],
      ['versari-data-2027-03-01.json', 'JSON', ['json']],
    ]);
    const [first, second] = page.saved.map((s) => JSON.parse(s.contents) as Record<string, unknown>);
    // Each export asked the service: the second holds the song made in between.
    expect((first!.songs as { id: string }[]).map((s) => s.id)).toEqual(['song_first_export']);
    expect((second!.songs as { id: string }[]).map((s) => s.id)).toEqual([
      'song_first_export',
      'song_second_export',
    ]);
    expect(second).toMatchObject({ account: { id: user.id, email: user.email } });
    expect(page.saved[1]!.contents).toBe(JSON.stringify(second, null, 2));
  }, 60_000);

  test('a cancelled save dialog shows no toast; a failed one the one failure text', async () => {
    const user = await service.createUser();
    let page = show(user, 'cancel');
    act(() => page.button('Export')!.click());
    await until(() => page.button('Export')?.disabled === false, 'the export to end');
    expect(page.toasts).toEqual([]);
    view!.unmount();
    view = null;
    vi.restoreAllMocks();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    page = show(user, 'fail');
    act(() => page.button('Export')!.click());
    await until(() => page.toasts.length === 1, 'the failure toast');
    expect(page.toasts).toEqual(['info: Could not export your data. Please try again.']);
    expect(page.button('Export')?.disabled).toBe(false);
  }, 60_000);
});

describe('Delete Account', () => {
  test.each(['delete', 'Delete', 'DELETE ', ' DELETE', ''])(
    'the confirmation %j keeps "Delete My Account" disabled',
    async (typed) => {
      const page = show(await service.createUser());
      act(() => page.button('Delete Account')!.click());
      page.type('Type DELETE to confirm', typed);
      expect(page.button('Delete My Account')!.disabled).toBe(true);
      page.type('Type DELETE to confirm', 'DELETE');
      expect(page.button('Delete My Account')!.disabled).toBe(false);
    },
    60_000,
  );

  test.each([
    { name: 'an empty password sends no password member', password: '' },
    { name: 'a wrong password', password: 'not my password' },
  ])('$name: "Incorrect password." in the alert, the typing and the data kept', async ({ password }) => {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    await client.song.create.mutate({ id: `song_kept_${password.length}`, title: 'Kept', lyrics: '' });
    const page = show(user);
    act(() => page.button('Delete Account')!.click());
    page.type('Password', password);
    page.type('Type DELETE to confirm', 'DELETE');
    act(() => page.button('Delete My Account')!.click());
    await until(() => view!.container.querySelector('[role="alert"]') !== null, 'the alert');
    expect(view!.container.querySelector('[role="alert"]')!.textContent).toBe('Incorrect password.');
    expect(view!.container.querySelector<HTMLInputElement>('input[aria-label="Type DELETE to confirm"]')!.value).toBe(
      'DELETE',
    );
    expect(view!.container.querySelector<HTMLInputElement>('input[aria-label="Password"]')!.value).toBe(password);
    expect(page.button('Delete My Account')!.disabled).toBe(false);
    expect(page.calls).toEqual([]);
    const sent = page.bodies.find((body) => body.includes('"confirm"'))!;
    expect(sent.includes('"password"')).toBe(password !== '');
    expect((await client.song.list.query()).map((s) => s.title)).toEqual(['Kept']);
  }, 60_000);

  test('the right password deletes the account, then closes the dialog and hands over to the wipe', async () => {
    const user = await service.createUser();
    const other = await service.createUser();
    await service.client({ token: other.token }).song.create.mutate({ id: 'song_other_stays', title: 'O', lyrics: '' });
    const page = show(user);
    act(() => page.button('Delete Account')!.click());
    page.type('Password', user.password);
    page.type('Type DELETE to confirm', 'DELETE');
    act(() => page.button('Delete My Account')!.click());
    expect(page.button('Deleting…')?.disabled).toBe(true);
    expect(page.button('Cancel')?.disabled).toBe(true);
    await until(() => page.calls.length === 2, 'the hand-over');
    expect(page.calls).toEqual(['onClose', 'onAccountDeleted']);
    await expect(
      service.client().auth.login.mutate({ email: user.email, password: user.password }),
    ).rejects.toThrow();
    expect((await service.client({ token: other.token }).song.list.query()).map((s) => s.id)).toEqual([
      'song_other_stays',
    ]);
  }, 60_000);

  test('"Cancel" closes the form and forgets what was typed', async () => {
    const page = show(await service.createUser());
    act(() => page.button('Delete Account')!.click());
    page.type('Password', 'secret');
    page.type('Type DELETE to confirm', 'DELETE');
    act(() => page.button('Cancel')!.click());
    expect(view!.container.querySelector('.account-delete-form')).toBeNull();
    act(() => page.button('Delete Account')!.click());
    expect(view!.container.querySelector<HTMLInputElement>('input[aria-label="Password"]')!.value).toBe('');
    expect(view!.container.querySelector<HTMLInputElement>('input[aria-label="Type DELETE to confirm"]')!.value).toBe(
      '',
    );
  }, 60_000);
});
