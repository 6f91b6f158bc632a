// Preferences sync in Debian's chromium: two pages of one context as two windows of one account, sharing local
// storage, against the real stand-in service on loopback.
import type { BrowserContext, Page } from 'playwright-core';
import type { TestUser } from '@versari/service/testing.ts';
import type { PreferencesSyncEngine } from '@versari/core/sync/prefsSyncEngine.ts';
import { describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

type Handle = { engine: PreferencesSyncEngine; metaName: string };
type WithHandle = { prefsSync: Handle };

/** A harness page bound to the user's preferences with a preferences engine that only sends when told. */
async function openWindow(context: BrowserContext, user: TestUser): Promise<Page> {
  const page = await suite.open(context);
  await page.evaluate(
    async ({ token, accountId }) => {
      const { api, prefs, storage, sync } = window.harness;
      api.setAuthToken(token);
      prefs.bindPreferencesStore(accountId);
      const store = prefs.getPreferencesStore();
      const metaName = storage.preferencesMetaKey(accountId);
      const engine = new sync.PreferencesSyncEngine({
        store,
        transport: sync.preferencesTransport(accountId, store),
        metaStorage: {
          load: () => storage.readLocal(metaName),
          save: (t) => storage.writeLocal(metaName, t),
        },
        debounceMs: 600_000,
      });
      await engine.start();
      (window as unknown as WithHandle).prefsSync = { engine, metaName };
    },
    { token: user.token, accountId: user.id },
  );
  return page;
}

describe('preferences sync in two windows', () => {
  test('a section changed in one window while the other sends it reaches the service', async () => {
    const user = await suite.service.createUser();
    const context = await suite.browser.newContext();
    const a = await openWindow(context, user);
    const b = await openWindow(context, user);

    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await a.route('**/api/trpc/user.patchPreferences**', async (route) => {
      await held;
      await route.continue();
    });
    const sendA = a.evaluate(async () => {
      window.harness.prefs.getPreferencesStore().patchField('editor', 'tabWidth', 8);
      await (window as unknown as WithHandle).prefsSync.engine.flushNow();
    });
    await a.waitForRequest('**/api/trpc/user.patchPreferences**');
    // Window B changes the same section while A's patch of it is on the wire.
    await b.evaluate(() =>
      window.harness.prefs.getPreferencesStore().patchField('editor', 'cursorBlink', false),
    );
    release();
    await sendA;
    const dirty = await a.evaluate(() => {
      const { metaName } = (window as unknown as WithHandle).prefsSync;
      return window.harness.sync.parseMeta(window.harness.storage.readLocal(metaName)).dirtySections;
    });
    expect(dirty).toEqual(['editor']);

    await b.evaluate(() => (window as unknown as WithHandle).prefsSync.engine.flushNow());
    const profile = await suite.service.client({ token: user.token }).user.getProfile.query();
    expect(profile.preferences).toMatchObject({ editor: { tabWidth: 8, cursorBlink: false } });
    await context.close();
  });
});
