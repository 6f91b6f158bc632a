// @vitest-environment happy-dom
// The preferences sync engine with its real transport against the local service.
import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, afterEach, beforeAll, expect, test, vi } from 'vitest';

import { bindPreferencesStore, getPreferencesStore } from '../prefs/binding';
import { PreferencesSyncEngine } from './prefsSyncEngine';
import { ANOTHER_ACCOUNT, preferencesTransport, STORE_NO_LONGER_BOUND } from './usePreferencesSync';

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());
afterEach(() => {
  bindPreferencesStore(null);
  localStorage.clear();
});

async function engineFor(options: { now?: () => number } = {}) {
  const user = await service.createUser();
  const client = service.client({ token: user.token });
  bindPreferencesStore(user.id);
  const store = getPreferencesStore();
  const transport = preferencesTransport(user.id, store, client);
  const patch = vi.spyOn(transport, 'patchRemote');
  let meta: string | null = null;
  const engine = new PreferencesSyncEngine({
    store,
    transport,
    metaStorage: { load: () => meta, save: (t) => void (meta = t) },
    debounceMs: 30,
    ...(options.now ? { now: options.now } : {}),
  });
  return { user, client, store, engine, transport, patch };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 150));

test('a new account receives the whole document; three quick changes then go out as one patch', async () => {
  const t = await engineFor();
  await t.engine.start();
  expect((await t.client.user.getProfile.query()).preferences).toMatchObject({ schemaVersion: 15 });
  t.store.updateSection('general', { trashEnabled: false });
  t.store.updateSection('appearance', { editorFontSize: 19 });
  t.store.updateSection('general', { confirmBeforeDelete: false });
  await settle();
  expect(t.patch).toHaveBeenCalledTimes(1);
  const remote = (await t.client.user.getProfile.query()).preferences as Record<
    string,
    Record<string, unknown>
  >;
  expect(remote.general).toMatchObject({ trashEnabled: false, confirmBeforeDelete: false });
  expect(remote.appearance).toMatchObject({ editorFontSize: 19 });
  t.engine.stop();
});

test('local changes made at the same moment as the service copy give way to it', async () => {
  const seed = await engineFor();
  await seed.engine.start();
  seed.engine.stop();
  const remoteAt = (await seed.client.user.getProfile.query()).preferencesUpdatedAt;
  const at = Date.parse(String(remoteAt));
  const remoteDoc = (await seed.client.user.getProfile.query()).preferences;

  // A second device of the same account, whose edit is stamped with exactly the service's time.
  bindPreferencesStore(null);
  bindPreferencesStore(seed.user.id);
  const store = getPreferencesStore();
  let meta: string | null = null;
  const engine = new PreferencesSyncEngine({
    store,
    transport: preferencesTransport(seed.user.id, store, seed.client),
    metaStorage: { load: () => meta, save: (t) => void (meta = t) },
    debounceMs: 60_000,
    now: () => at,
  });
  await engine.start();
  store.updateSection('general', { trashEnabled: false });
  await engine.reconcile();
  expect(store.getSnapshot().general.trashEnabled).toBe(
    (remoteDoc as { general: { trashEnabled: boolean } }).general.trashEnabled,
  );
  engine.stop();
});

test('the transport refuses to write for a store that is no longer bound, and an answer for another account', async () => {
  const t = await engineFor();
  bindPreferencesStore(null);
  await expect(t.transport.patchRemote({ general: {} })).rejects.toThrow(STORE_NO_LONGER_BOUND);
  const other = await service.createUser();
  const foreign = preferencesTransport(
    t.user.id,
    getPreferencesStore(),
    service.client({ token: other.token }),
  );
  await expect(foreign.fetchRemote()).rejects.toThrow(ANOTHER_ACCOUNT);
});
