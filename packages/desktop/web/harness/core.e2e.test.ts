// The shared modules in Debian's chromium: its own fetch, local storage and storage events, against the real
// stand-in service on another loopback port (cross-origin, as from the host's page).
import { startTestService } from '@versari/service/testing.ts';
import { describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();
const openHarness = suite.open;

describe('service client', () => {
  test('a closed port is a network error with the engine message; a service error is not', async () => {
    const closed = await startTestService();
    const closedUrl = closed.url;
    await closed.stop();
    const context = await suite.browser.newContext();
    const page = await openHarness(context, suite.service.url);
    const outcome = await page.evaluate(async (url) => {
      const { createServiceClient, isNetworkError, serviceErrorCode } = window.harness.api;
      const classify = (error: unknown) => ({
        network: isNetworkError(error),
        code: serviceErrorCode(error),
        message: error instanceof Error ? error.message : String(error),
      });
      const down = await createServiceClient(url).auth.oauthProviders.query().catch(classify);
      const refused = await createServiceClient().song.list.query().catch(classify);
      const ok = await createServiceClient().auth.oauthProviders.query();
      return { down, refused, ok };
    }, closedUrl);
    expect(outcome.down).toEqual({ network: true, code: null, message: 'Failed to fetch' });
    expect(outcome.refused).toMatchObject({ network: false, code: 'UNAUTHORIZED' });
    expect(outcome.ok).toEqual({ google: true, facebook: true });
    await context.close();
  });

  test('UNAUTHORIZED on a query hook ends the session once, after its retry', async () => {
    const context = await suite.browser.newContext();
    const page = await openHarness(context, suite.service.url);
    let profileRequests = 0;
    page.on('request', (request) => {
      if (request.method() === 'GET' && request.url().includes('/api/trpc/user.getProfile'))
        profileRequests += 1;
    });
    const outcome = await page.evaluate(async () => {
      const { api } = window.harness;
      let expired = 0;
      api.setSessionExpiredHandler(() => (expired += 1));
      api.setAuthToken('a-token-the-service-does-not-know');
      const code = await window.harness.runProfileQuery({ retryDelay: 10 });
      return { code, expired };
    });
    expect(outcome).toEqual({ code: 'UNAUTHORIZED', expired: 1 });
    expect(profileRequests).toBe(2);
    await context.close();
  });
});

test('a bound change survives a reload and reaches a second page as "external"', async () => {
  const context = await suite.browser.newContext();
  const [first, second] = [
    await openHarness(context, suite.service.url),
    await openHarness(context, suite.service.url),
  ];
  for (const page of [first, second])
    await page.evaluate(() => void window.harness.prefs.bindPreferencesStore('u1'));

  await first.evaluate(() => window.harness.prefs.getPreferencesStore().patchField('editor', 'tabWidth', 8));
  await second.waitForFunction(() => window.harness.preferenceChanges.length > 0);
  expect(await second.evaluate(() => window.harness.preferenceChanges)).toEqual([
    { sections: ['editor'], origin: 'external' },
  ]);
  expect(
    await second.evaluate(() => window.harness.prefs.getPreferencesStore().getSnapshot().editor.tabWidth),
  ).toBe(8);

  await first.reload();
  await first.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
  const reloaded = await first.evaluate(() => {
    window.harness.prefs.bindPreferencesStore('u1');
    return window.harness.prefs.getPreferencesStore().getSnapshot().editor.tabWidth;
  });
  expect(reloaded).toBe(8);
  expect(await first.evaluate(() => localStorage.getItem('versari_preferences:u1'))).toContain(
    '"tabWidth":8',
  );
  await context.close();
});
