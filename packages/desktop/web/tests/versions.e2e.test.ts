// Version history in the shipped page, in chromium against a real service: compare, restore, certify, and the
// saved ".vrts" checked offline by the service's checker. The host's save dialog is the only stand-in: it hands
// the file to the test.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let service: TestService;
const scratch = mkdtempSync(join(tmpdir(), 'versari-versions-e2e-'));

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  [site, service, browser] = await Promise.all([serveDist(), startTestService(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop()]);
  rmSync(scratch, { recursive: true, force: true });
});

const root = fileURLToPath(new URL('../../../../', import.meta.url));
function verify(...args: string[]) {
  const run = spawnSync(
    join(root, 'node_modules/.bin/tsx'),
    [join(root, 'packages/service/scripts/verify-certificate.ts'), ...args],
    { encoding: 'utf8' },
  );
  return { status: run.status, first: run.stdout.split('\n')[0] };
}

test('two saved versions: compare, restore, certify; the saved certificate verifies, an edited one does not', async () => {
  const user = await service.createUser();
  const api = service.client({ token: user.token });
  const everyChange = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 };
  await api.song.create.mutate({ id: 'song_e2e_versions', title: 'Night Drive', lyrics: 'first line\n' });
  await api.song.update.mutate({
    id: 'song_e2e_versions',
    data: { lyrics: 'first line\nsecond line\n' },
    versionPreferences: everyChange,
  });

  const context = await browser.newContext();
  const saved: { suggestedName: string; contents: string }[] = [];
  await context.exposeBinding('__saveFileForTest', (_source, args: { suggestedName: string; contents: string }) => {
    saved.push(args);
  });
  await context.addInitScript((url) => {
    const page = globalThis as Record<string, unknown>;
    page.__VERSARI_CONFIG__ = { apiBaseUrl: url };
    // The host's save dialog, answered "written"; no other host command is available here.
    page.__VERSARI_IPC__ = {
      invoke: async (command: string, args: Record<string, unknown>) => {
        if (command !== 'export_text_file') throw new Error(`${command} is not available in this test`);
        await (page.__saveFileForTest as (a: unknown) => Promise<void>)(args);
        return true;
      },
      listen: () => () => {},
    };
  }, service.url);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.url}/`);
  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();

  await page.getByText('Night Drive').first().click();
  await page.getByRole('tab', { name: 'Versions' }).click();
  const row = (n: number) => page.locator(`.vh-row[data-version="${n}"]`);
  await row(2).locator('.vh-current').waitFor();
  await row(1).click();
  await expect.poll(() => page.locator('.vh-compare-title').textContent()).toBe(
    'Comparing version 1 to current lyrics',
  );
  expect(await page.locator('.vh-compare-summary').textContent()).toBe('1 added · 0 removed · 2 unchanged');

  await page.getByRole('button', { name: 'Restore', exact: true }).click();
  await page.getByRole('button', { name: 'Restore version' }).click();
  await expect.poll(() => page.locator('.lyrics-textarea').inputValue()).toBe('first line\n');
  await row(3).locator('.vh-current').waitFor();
  expect((await api.song.list.query())[0]!.lyrics).toBe('first line\n');

  await page.getByRole('button', { name: 'Timestamp version 3' }).click();
  await page.getByRole('button', { name: 'Create certificate' }).click();
  await row(3).locator('.vh-chip', { hasText: 'Timestamped' }).waitFor();
  await page.getByRole('button', { name: 'Save the certificate for version 3' }).waitFor();
  expect(saved).toHaveLength(1);
  expect(saved[0]!.suggestedName).toMatch(/^Night Drive - timestamp \d{4}-\d{2}-\d{2}\.vrts$/);
  const [issued] = (await api.timestamp.list.query({ limit: 20 })).items;
  const { certificate } = await api.timestamp.get.query({ id: issued!.id });
  expect(saved[0]!.contents).toBe(`${JSON.stringify(certificate, null, 2)}\n`);

  const file = join(scratch, saved[0]!.suggestedName);
  writeFileSync(file, saved[0]!.contents);
  const lyrics = join(scratch, 'lyrics.txt');
  writeFileSync(lyrics, 'first line\n');
  expect(verify(file, '--lyrics', lyrics)).toEqual({ status: 0, first: 'valid' });
  const edited = join(scratch, 'edited.vrts');
  writeFileSync(edited, saved[0]!.contents.replace('"Night Drive"', '"Night Drivf"'));
  expect(verify(edited)).toEqual({
    status: 1,
    first: 'invalid: message imprint: the payload is not the one signed',
  });

  await page.locator('.nav-item', { hasText: 'Timestamps' }).click();
  const listed = page.locator('.ts-row', { hasText: 'Night Drive' });
  await listed.locator('.ts-chip', { hasText: 'Version 3' }).waitFor();
  await listed.getByRole('button', { name: 'Download' }).click();
  await expect.poll(() => saved.length).toBe(2);
  expect(saved[1]!.contents).toBe(saved[0]!.contents);
  expect(errors).toEqual([]);
  await context.close();
}, 120_000);
