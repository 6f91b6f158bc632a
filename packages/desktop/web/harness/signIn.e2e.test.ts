// The sign-in screen and session in Debian's chromium against the real stand-in service: password sign-in with
// and without "Remember me" across a relaunch of the browser profile, the service's and the network's errors, and
// the browser sign-in joined by its short code.
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import type { BrowserContext, Page, Route } from 'playwright-core';
import { startTestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { launchPersistentChromium } from '../tests/browser';
import { harnessSuite } from './harness';
import type {} from './main';
import type { ShellConfig } from './shell';

const UNREACHABLE = 'Unable to reach the server. Please check your internet connection and try again.';
const INCOMPLETE = "The server's sign-in answer was incomplete. Please try again.";
const NO_BROWSER = "Couldn't open your browser. Please try again.";
const FAST_POLLS: ShellConfig = { oauthWait: { intervalMs: 100, timeoutMs: 30_000 } };

const suite = harnessSuite();
let user: TestUser;

beforeAll(async () => {
  user = await suite.service.createUser();
});

async function openShell(
  context: BrowserContext,
  apiBaseUrl = suite.service.url,
  config: ShellConfig = FAST_POLLS,
): Promise<Page> {
  await context.addInitScript(
    ({ url, shell }) => {
      const g = globalThis as { __VERSARI_CONFIG__?: unknown; __SHELL_CONFIG__?: unknown };
      g.__VERSARI_CONFIG__ = { apiBaseUrl: url };
      g.__SHELL_CONFIG__ = shell;
    },
    { url: apiBaseUrl, shell: config },
  );
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(`${suite.site.url}/?shell`);
  await page.locator('.login-screen, .harness-signed-in').first().waitFor();
  return page;
}

async function signInWithPassword(page: Page, password = user.password): Promise<void> {
  await page.getByLabel('Email').fill(user.email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

const stores = (page: Page) =>
  page.evaluate(() => ({
    local: localStorage.getItem('vr_auth'),
    session: sessionStorage.getItem('vr_auth'),
    remember: localStorage.getItem('vr_remember_me'),
  }));

/** A batched tRPC answer, as the service sends it. */
const trpcAnswer = (json: unknown) => JSON.stringify([{ result: { data: { json } } }]);

describe('password sign-in', () => {
  let profile: string;
  beforeAll(async () => {
    profile = await mkdtemp(join(tmpdir(), 'versari-profile-'));
  });
  afterAll(async () => {
    await rm(profile, { recursive: true, force: true });
  });

  test.each([
    { remember: false, staysSignedIn: false },
    { remember: true, staysSignedIn: true },
  ])(
    'remember me $remember: signed in after a relaunch: $staysSignedIn',
    async ({ remember, staysSignedIn }) => {
      const dir = join(profile, String(remember));
      await mkdir(dir);
      let context = await launchPersistentChromium(dir);
      let page = await openShell(context);
      const box = page.getByLabel('Remember me');
      expect(await box.isChecked()).toBe(true);
      await expect.poll(() => page.getByRole('button', { name: 'Sign in' }).isDisabled()).toBe(true);
      if (!remember) await box.uncheck();
      await signInWithPassword(page);
      await page.locator('.harness-signed-in').waitFor();
      expect(await page.locator('.harness-signed-in').getAttribute('data-user-id')).toBe(user.id);

      const stored = await stores(page);
      expect(stored.remember).toBe(String(remember));
      const [kept, other] = remember ? [stored.local, stored.session] : [stored.session, stored.local];
      expect(other).toBeNull();
      expect(JSON.parse(kept!)).toMatchObject({ user: { id: user.id } });

      await context.close();
      context = await launchPersistentChromium(dir);
      page = await openShell(context);
      expect(await page.locator('.harness-signed-in').count()).toBe(staysSignedIn ? 1 : 0);
      if (!staysSignedIn) expect(await page.getByLabel('Remember me').isChecked()).toBe(false);
      await context.close();
    },
  );

  test("a wrong password shows the service's message and signs nobody in", async () => {
    const context = await suite.browser.newContext();
    const page = await openShell(context);
    await signInWithPassword(page, 'not the password');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Incorrect email or password.');
    expect(await stores(page)).toEqual({ local: null, session: null, remember: null });
    await context.close();
  });

  test('with the service stopped, the unreachable text', async () => {
    const stopped = await startTestService();
    await stopped.stop();
    const context = await suite.browser.newContext();
    const page = await openShell(context, stopped.url);
    expect(await page.locator('.login-oauth-button').count()).toBe(0);
    await signInWithPassword(page);
    await expect.poll(() => page.getByRole('alert').textContent()).toBe(UNREACHABLE);
    await context.close();
  });
});

describe('browser sign-in', () => {
  test('end to end: the code shown is entered on the approval page and the app signs in', async () => {
    const context = await suite.browser.newContext({ viewport: { width: 900, height: 900 } });
    const page = await openShell(context);
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    const code = page.locator('.login-oauth-code [aria-hidden="true"]');
    await code.waitFor();
    const shown = (await code.textContent())!;
    expect(shown).toMatch(/^\d{3} \d{3}$/);
    expect(await page.locator('.login-oauth-code .login-sr-only').textContent()).toBe(
      [...shown.replace(' ', '')].join(' '),
    );
    expect(await page.getByRole('status').first().textContent()).toContain(
      'Finish signing in with Google in your browser. When it asks, enter this code:',
    );
    await mkdir('test-results', { recursive: true });
    await page.screenshot({ path: 'test-results/sign-in-browser-code.png' });

    const opened = await page.evaluate(() => window.harness.shell.openedUrls);
    expect(opened).toHaveLength(1);
    const approval = await context.newPage();
    await approval.goto(opened[0]!);
    await approval.getByLabel('Code from Versari').fill(shown);
    await approval.getByLabel('Email').fill(user.email);
    await approval.getByLabel('Password').fill(user.password);
    await approval.getByRole('button', { name: 'Sign in' }).click();
    await approval.getByText("You're signed in. Return to Versari.").waitFor();

    await page.locator('.harness-signed-in').waitFor();
    expect(await page.locator('.harness-signed-in').getAttribute('data-user-id')).toBe(user.id);
    expect(JSON.parse((await stores(page)).local!)).toMatchObject({
      user: { id: user.id, email: user.email },
    });
    await context.close();
  });

  test('cancel while the sign-in is starting: no code, no browser, no error', async () => {
    const context = await suite.browser.newContext();
    const page = await openShell(context);
    const held = new Promise<Route>((resolve) =>
      page.route('**/api/trpc/auth.initDesktopOAuth**', (route) => resolve(route)),
    );
    await page.getByRole('button', { name: 'Continue with Facebook' }).click();
    await page.getByText('Starting sign-in…').waitFor();
    const route = await held;
    await page.getByRole('button', { name: 'Cancel' }).click();
    await route.continue();
    await page.waitForResponse('**/api/trpc/auth.initDesktopOAuth**');
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(await page.locator('.login-oauth-pending').count()).toBe(0);
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    expect(await page.evaluate(() => window.harness.shell.openedUrls)).toEqual([]);
    expect(await page.getByRole('button', { name: 'Continue with Google' }).isEnabled()).toBe(true);
    await context.close();
  });

  test('failing polls, then the approval: signed in', async () => {
    const context = await suite.browser.newContext();
    const page = await openShell(context);
    let failures = 0;
    await page.route('**/api/trpc/auth.pollDesktopOAuth**', (route) => {
      if (failures < 3) {
        failures += 1;
        return route.abort('connectionrefused');
      }
      return route.continue();
    });
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    const code = (await page.locator('.login-oauth-code [aria-hidden="true"]').textContent())!;
    await expect.poll(() => failures).toBe(3);
    await suite.service.hook('/test/desktop-sign-in/approve', {
      userCode: code.replace(' ', ''),
      userId: user.id,
    });
    await page.locator('.harness-signed-in').waitFor();
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    await context.close();
  });

  test('no approval within the limit: the timed-out text, and the buttons work again', async () => {
    const context = await suite.browser.newContext();
    const page = await openShell(context, suite.service.url, {
      oauthWait: { intervalMs: 50, timeoutMs: 400 },
    });
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await expect
      .poll(() => page.getByRole('alert').textContent())
      .toBe('Sign-in timed out. Please try again.');
    expect(await page.locator('.login-oauth-pending').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Continue with Google' }).isEnabled()).toBe(true);
    await context.close();
  });

  test.each([
    {
      name: 'an address that is neither https nor the service',
      oauthUrl: 'file:///etc/passwd',
      opener: 'works',
    },
    { name: 'a browser that does not open', oauthUrl: null, opener: 'fails' },
  ])('$name: nothing opened and the browser text', async ({ oauthUrl, opener }) => {
    const context = await suite.browser.newContext();
    const page = await openShell(context, suite.service.url, {
      ...FAST_POLLS,
      openerFails: opener === 'fails',
    });
    if (oauthUrl) {
      await page.route('**/api/trpc/auth.initDesktopOAuth**', (route) =>
        route.fulfill({
          contentType: 'application/json',
          body: trpcAnswer({ nonce: 'n', oauthUrl, userCode: '123456' }),
        }),
      );
    }
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe(NO_BROWSER);
    expect(await page.evaluate(() => window.harness.shell.openedUrls)).toEqual([]);
    expect(await page.locator('.login-oauth-pending').count()).toBe(0);
    await context.close();
  });

  test.each(['{', '{"email":"a@b.c"}'])(
    'a ready answer whose userJson is %s: the incomplete-answer error',
    async (userJson) => {
      const context = await suite.browser.newContext();
      const page = await openShell(context);
      await page.route('**/api/trpc/auth.pollDesktopOAuth**', (route) =>
        route.fulfill({
          contentType: 'application/json',
          body: trpcAnswer({ ready: true, token: 'tok', userJson }),
        }),
      );
      await page.getByRole('button', { name: 'Continue with Google' }).click();
      await expect.poll(() => page.getByRole('alert').textContent()).toBe(INCOMPLETE);
      expect(await page.locator('.harness-signed-in').count()).toBe(0);
      expect(await stores(page)).toEqual({ local: null, session: null, remember: null });
      await context.close();
    },
  );
});
