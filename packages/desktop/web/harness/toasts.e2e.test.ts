// Toasts and the daily reminder in Debian's chromium, with its real Notification interface (permission granted or
// not yet decided) and Web Audio, for an account signed in on the real stand-in service.
import type { BrowserContext, Page } from 'playwright-core';
import type { TestUser } from '@versari/service/testing.ts';
import { beforeAll, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';
import type { ShellConfig } from './shell';

const REMINDER = 'Time to write — keep your streak going!';

const suite = harnessSuite();
let user: TestUser;

beforeAll(async () => {
  user = await suite.service.createUser();
});

interface Recorded {
  notifications: [string, string | undefined][];
  permissionRequests: number;
  oscillators: number;
}

/** A signed-in harness page whose Notification and AudioContext record what the page does with them. */
async function openSignedIn(context: BrowserContext, shell: ShellConfig): Promise<Page> {
  await context.addInitScript(
    ({ url, shell, session }) => {
      const g = globalThis as Record<string, unknown>;
      g.__VERSARI_CONFIG__ = { apiBaseUrl: url };
      g.__SHELL_CONFIG__ = shell;
      if (!localStorage.getItem('vr_auth')) localStorage.setItem('vr_auth', session);
      const recorded: Recorded = { notifications: [], permissionRequests: 0, oscillators: 0 };
      g.__recorded = recorded;
      const RealNotification = window.Notification;
      class RecordingNotification extends RealNotification {
        constructor(title: string, options?: NotificationOptions) {
          super(title, options);
          recorded.notifications.push([title, options?.body]);
        }
        static override get permission() {
          return RealNotification.permission;
        }
        static override requestPermission(...args: Parameters<typeof Notification.requestPermission>) {
          recorded.permissionRequests += 1;
          return RealNotification.requestPermission(...args);
        }
      }
      window.Notification = RecordingNotification;
      const RealAudioContext = window.AudioContext;
      window.AudioContext = class extends RealAudioContext {
        override createOscillator() {
          recorded.oscillators += 1;
          return super.createOscillator();
        }
      };
    },
    {
      url: suite.service.url,
      shell,
      session: JSON.stringify({
        token: user.token,
        user: { id: user.id, email: user.email },
        expiresAt: Date.now() + 3_600_000,
      }),
    },
  );
  const page = await context.newPage();
  await page.goto(`${suite.site.url}/?shell`);
  await page.locator('.harness-signed-in').waitFor();
  return page;
}

const recorded = (page: Page) =>
  page.evaluate(() => (globalThis as unknown as { __recorded: Recorded }).__recorded);
const toasts = (page: Page) => page.locator('.toast-host-toast').allTextContents();
const dailyReminder: ShellConfig = {
  notifications: { dailyWritingReminder: true, dailyReminderTime: '0:00' },
};

test('permission granted: the daily reminder is a system notification, not a toast', async () => {
  const context = await suite.browser.newContext({ permissions: ['notifications'] });
  const page = await openSignedIn(context, dailyReminder);
  await expect.poll(async () => (await recorded(page)).notifications).toEqual([['Versari', REMINDER]]);
  expect(await toasts(page)).toEqual([]);
  expect(
    await page.evaluate((id) => localStorage.getItem(`versari_daily_reminder_shown_at:${id}`), user.id),
  ).not.toBeNull();
  await context.close();
});

test('permission not decided: the reminder asks for it and shows as a toast', async () => {
  const context = await suite.browser.newContext();
  const page = await openSignedIn(context, dailyReminder);
  await expect.poll(() => toasts(page)).toEqual([REMINDER]);
  const seen = await recorded(page);
  expect(seen.permissionRequests).toBe(1);
  expect(seen.notifications).toEqual([]);
  await context.close();
});

test('with sound on, a toast beeps through Web Audio without errors; the host stacks three', async () => {
  const context = await suite.browser.newContext();
  const page = await openSignedIn(context, {
    notifications: { notificationSound: true, notificationPosition: 'top-center' },
  });
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate(() => {
    for (const text of ['one', 'two', 'three', 'four']) window.harness.shell.notify('info', text);
  });
  await expect.poll(() => toasts(page)).toEqual(['two', 'three', 'four']);
  expect(await page.locator('.toast-host').getAttribute('class')).toBe('toast-host toast-host--top-center');
  expect((await recorded(page)).oscillators).toBe(4);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 400)));
  expect(errors).toEqual([]);
  await context.close();
});
