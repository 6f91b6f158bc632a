// The OAuth client and the three adapters against the providers' stand-ins on a real local service.
import { startTestService, testClock, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';

import { TOP_LEVEL_DELETE, createStorageAdapter, type StorageAdapter } from './adapters';
import { withCodeChallenge, codeChallengeS256, createCodeVerifier } from './pkce';
import type { CloudProvider } from './providerIds';
import { answerConsent, standInConnection } from './standInFlow';

let service: TestService;
const clock = testClock(Date.now());

beforeAll(async () => {
  service = await startTestService({ clock, providerStandIns: { pageSize: 2, accessLifetimeSeconds: 600 } });
}, 60_000);
afterAll(async () => {
  await service?.stop();
});

const PROVIDERS: CloudProvider[] = ['dropbox', 'onedrive', 'google-drive'];

async function adapterFor(provider: CloudProvider, fetchSpy?: typeof fetch): Promise<StorageAdapter> {
  const connection = await standInConnection(service);
  const tokens = await connection.connect(provider);
  return createStorageAdapter({
    provider,
    accessToken: tokens.accessToken,
    settings: connection.settings,
    ...(fetchSpy ? { fetch: fetchSpy } : {}),
  });
}

const names = async (adapter: StorageAdapter, path?: string) =>
  (await adapter.listDirectories(path)).map((entry) => entry.name).sort();

describe('the code exchange', () => {
  test('stores the tokens; a replayed code and a wrong verifier are refused and store nothing', async () => {
    const connection = await standInConnection(service);
    const { code, verifier } = await connection.authorize('dropbox');
    const tokens = await connection.client.exchangeCode('dropbox', code, verifier);
    expect(tokens).toMatchObject({
      provider: 'dropbox',
      accessToken: expect.any(String),
      refreshToken: expect.any(String),
    });
    expect(connection.store.get('dropbox')).toEqual(tokens);
    connection.store.saved.clear();
    await expect(connection.client.exchangeCode('dropbox', code, verifier)).rejects.toThrow(
      /^Token exchange failed \[400\]: .*invalid_grant/,
    );
    const fresh = await connection.authorize('onedrive');
    await expect(
      connection.client.exchangeCode('onedrive', fresh.code, createCodeVerifier()),
    ).rejects.toThrow(/^Token exchange failed \[400\]: .*invalid_grant/);
    expect(connection.store.saved.size).toBe(0);
  });

  test('"Deny" comes back as access_denied with the state', async () => {
    const connection = await standInConnection(service);
    const url = withCodeChallenge(
      connection.client.getAuthUrl('google-drive', 'the-state'),
      await codeChallengeS256(createCodeVerifier()),
    );
    const answer = await answerConsent(url, 'deny');
    expect(Object.fromEntries(answer)).toEqual({ error: 'access_denied', state: 'the-state' });
  });

  test('an expired token is refreshed once, with a rotated refresh token; a failed refresh keeps the tokens', async () => {
    const connection = await standInConnection(service, { now: () => clock.now() });
    const first = await connection.connect('onedrive');
    expect(await connection.client.getToken('onedrive')).toEqual(first);
    clock.advance(601_000);
    const refreshed = await connection.client.getToken('onedrive');
    expect(refreshed?.accessToken).not.toBe(first.accessToken);
    expect(refreshed?.refreshToken).not.toBe(first.refreshToken);
    // The old refresh token was used up by the rotation.
    clock.advance(601_000);
    connection.store.set('onedrive', {
      ...(refreshed as NonNullable<typeof refreshed>),
      refreshToken: first.refreshToken as string,
    });
    const kept = connection.store.get('onedrive');
    expect(await connection.client.getToken('onedrive')).toBeNull();
    expect(await connection.client.isAuthenticated('onedrive')).toBe(false);
    expect(connection.store.get('onedrive')).toEqual(kept);
  });
});

describe.each(PROVIDERS)('%s folders', (provider) => {
  test('list, create nested, delete; a folder already gone deletes quietly', async () => {
    const adapter = await adapterFor(provider);
    expect(await adapter.listDirectories()).toEqual([]);
    // OneDrive creates in an existing parent only, as the folder picker does.
    await adapter.createDirectory('Versari');
    const created = await adapter.createDirectory('Versari/2026');
    expect(created.name).toBe('2026');
    expect(await names(adapter)).toEqual(['Versari']);
    expect(await names(adapter, 'Versari')).toEqual(['2026']);
    const [nested] = await adapter.listDirectories('Versari');
    expect(nested?.path.replace(/^\//, '').toLowerCase()).toBe('versari/2026');
    await adapter.deleteDirectory('Versari/2026');
    expect(await names(adapter, 'Versari')).toEqual([]);
    await expect(adapter.deleteDirectory('Versari/2026')).resolves.toBeUndefined();
    await expect(adapter.deleteDirectory('Nowhere/at/all')).resolves.toBeUndefined();
    if (provider === 'dropbox') {
      await expect(adapter.listDirectories('Nowhere')).rejects.toThrow(
        'Dropbox listDirectories failed [409]: Conflict',
      );
    } else {
      expect(await adapter.listDirectories('Nowhere')).toEqual([]);
    }
  });

  test('a listing longer than one answer page is read to its end', async () => {
    const adapter = await adapterFor(provider);
    const wanted = ['a1', 'a2', 'a3', 'a4', 'a5'];
    await adapter.createDirectory('Many');
    for (const name of wanted) await adapter.createDirectory(`Many/${name}`);
    expect(await names(adapter, 'Many')).toEqual(wanted);
  });

  test('names with "#", "?", "%", ":" and "\'" reach the folder they name', async () => {
    const adapter = await adapterFor(provider);
    const odd = ['a#b', 'c?d', 'e%41f', 'g:h', "i'j"];
    await adapter.createDirectory('Odd');
    // A call cut at the special character would aim at these instead.
    for (const name of ['a', 'c', 'g', 'eAf']) await adapter.createDirectory(`Odd/${name}`);
    for (const name of odd) await adapter.createDirectory(`Odd/${name}`);
    expect(await names(adapter, 'Odd')).toEqual(
      ['a', 'a#b', 'c', 'c?d', 'e%41f', 'eAf', 'g', 'g:h', "i'j"].sort(),
    );
    await adapter.createDirectory("Odd/i'j/inner");
    expect(await names(adapter, "Odd/i'j")).toEqual(['inner']);
    for (const name of odd) await adapter.deleteDirectory(`Odd/${name}`);
    expect(await names(adapter, 'Odd')).toEqual(['a', 'c', 'eAf', 'g']);
  });

  test('"." and ".." in a path are taken as a file system takes them, never above the top', async () => {
    const adapter = await adapterFor(provider);
    await adapter.createDirectory('Dots');
    await adapter.createDirectory('Dots/a');
    await adapter.createDirectory('Dots/./b');
    expect(await names(adapter, 'Dots/a/..')).toEqual(['a', 'b']);
    // Climbing past the top stays there: this is "Dots/a", wherever a URL parser would have taken it.
    await adapter.deleteDirectory('../../Dots/x/../a');
    expect(await names(adapter, 'Dots')).toEqual(['b']);
  });

  test.each(['', '/', '.', '..', 'a/..', './/'])('deleting %j is refused before any call', async (path) => {
    const spy = vi.fn(globalThis.fetch);
    const adapter = await adapterFor(provider, spy);
    await adapter.createDirectory('kept');
    spy.mockClear();
    await expect(adapter.deleteDirectory(path)).rejects.toThrow(TOP_LEVEL_DELETE);
    expect(spy).not.toHaveBeenCalled();
    expect(await names(adapter)).toEqual(['kept']);
  });
});

test.each([
  { provider: 'dropbox' as const, outcome: 'refused' },
  { provider: 'onedrive' as const, outcome: ['Same', 'Same 1'] },
  { provider: 'google-drive' as const, outcome: ['Same', 'Same'] },
])('creating a folder that exists on $provider: $outcome', async ({ provider, outcome }) => {
  const adapter = await adapterFor(provider);
  await adapter.createDirectory('Same');
  if (outcome === 'refused') {
    await expect(adapter.createDirectory('Same')).rejects.toThrow(
      /^Dropbox createDirectory failed \[409\]: .*path\/conflict/,
    );
    expect(await names(adapter)).toEqual(['Same']);
  } else {
    await adapter.createDirectory('Same');
    expect(await names(adapter)).toEqual(outcome);
  }
});

test('Google Drive: a folder whose name is shared is reached by its id; its path alone deletes nothing', async () => {
  const adapter = await adapterFor('google-drive');
  const one = await adapter.createDirectory('Twin');
  const two = await adapter.createDirectory('Twin');
  await adapter.createDirectory('Twin/in two', two.id);
  await adapter.createDirectory('Twin/in one', one.id);
  expect((await adapter.listDirectories('Twin', two.id)).map((entry) => entry.name)).toEqual(['in two']);
  expect((await adapter.listDirectories('Twin', one.id)).map((entry) => entry.name)).toEqual(['in one']);
  await expect(adapter.deleteDirectory('Twin')).rejects.toThrow(
    'Google Drive holds more than one folder named "Twin" there, so the path does not say which to delete. Delete it from the folder list.',
  );
  await expect(adapter.deleteDirectory('Twin/in two')).rejects.toThrow('more than one folder named "Twin"');
  expect((await adapter.listDirectories()).map((entry) => entry.id).sort()).toEqual([one.id, two.id].sort());
  await adapter.deleteDirectory('Twin', two.id);
  expect((await adapter.listDirectories()).map((entry) => entry.id)).toEqual([one.id]);
  // With one left the path is plain again.
  expect(await names(adapter, 'Twin')).toEqual(['in one']);
  await expect(adapter.deleteDirectory('Twin', 'root')).rejects.toThrow(TOP_LEVEL_DELETE);
});

test.each([
  { provider: 'dropbox' as const, text: 'Dropbox listDirectories failed [401]: Unauthorized' },
  { provider: 'onedrive' as const, text: 'OneDrive listDirectories failed [401]: Unauthorized' },
  { provider: 'google-drive' as const, text: 'Google Drive folder search failed [401]: Unauthorized' },
])('a token the provider does not know: "$text"', async ({ provider, text }) => {
  const { settings } = await standInConnection(service);
  const adapter = createStorageAdapter({ provider, accessToken: 'forged', settings });
  await expect(adapter.listDirectories('x')).rejects.toThrow(text);
});

test.each([
  { provider: 'dropbox', text: 'Dropbox: accessToken is required' },
  { provider: 'onedrive', text: 'OneDrive: accessToken is required' },
  { provider: 'google-drive', text: 'Google Drive: accessToken is required' },
  { provider: 'icloud', text: 'Unsupported storage provider: icloud' },
])('createStorageAdapter($provider) without what it needs: "$text"', async ({ provider, text }) => {
  const { settings } = await standInConnection(service);
  expect(() =>
    createStorageAdapter({ provider, accessToken: provider === 'icloud' ? 't' : '', settings }),
  ).toThrow(text);
});
