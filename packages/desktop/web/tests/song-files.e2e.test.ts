// Song and project files in the shipped page, in chromium against a real service: a song file with a voice
// note imported from the songs home, and a project file with a pin and a note imported from the projects view.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let service: TestService;
let folder: string;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  folder = mkdtempSync(join(tmpdir(), 'versari-files-'));
  [site, service, browser] = await Promise.all([serveDist(), startTestService(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop()]);
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const note = {
  id: 'rec_old',
  label: 'Hum',
  duration: 2,
  createdAt: '2026-01-01T00:00:00.000Z',
  mimeType: 'audio/wav',
  data: Buffer.from([82, 73, 70, 70, 1, 2, 3]).toString('base64'),
  transcription: 'la la',
};

// Every stored voice note of the page's database: label, song, bytes.
const storedNotes = () =>
  new Promise<unknown[]>((resolve, reject) => {
    const open = indexedDB.open('versari-recordings');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('recordings')) {
        db.close();
        resolve([]);
        return;
      }
      const all = db.transaction('recordings').objectStore('recordings').getAll();
      all.onsuccess = async () => {
        const out = [];
        for (const r of all.result as {
          label: string;
          songId: string;
          blob: Blob;
          transcription?: string;
        }[]) {
          out.push({
            label: r.label,
            songId: r.songId,
            transcription: r.transcription,
            bytes: [...new Uint8Array(await r.blob.arrayBuffer())],
          });
        }
        db.close();
        resolve(out);
      };
    };
  });

async function signedIn(user: TestUser): Promise<Page> {
  const context = await browser.newContext();
  await context.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  const page = await context.newPage();
  await page.goto(`${site.url}/`);
  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  return page;
}

/** Clicks `trigger` and answers the file chooser it opens with `file`. */
async function choose(page: Page, trigger: () => Promise<void>, file: string) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), trigger()]);
  await chooser.setFiles(file);
}

test('a song file with its voice note imports from the songs home and opens', async () => {
  const user = await service.createUser();
  const file = join(folder, 'North.vrsi');
  writeFileSync(
    file,
    JSON.stringify(
      {
        version: 1,
        format: 'versari-song',
        exportedAt: '',
        song: { title: 'North', lyrics: 'go north 😀\r\nnow', bpm: 92, key: 'Am' },
        recordings: [note],
      },
      null,
      2,
    ),
  );
  const page = await signedIn(user);
  try {
    await choose(page, () => page.getByRole('button', { name: 'Import Song' }).click(), file);
    const dialog = page.getByRole('dialog', { name: 'Import song' });
    await expect.poll(() => dialog.innerText()).toContain('Import 1 recording');
    await dialog.getByRole('button', { name: 'Import', exact: true }).click();
    await expect.poll(() => page.locator('#song-title-input').inputValue()).toBe('North');
    await page.getByText('Imported "North" with 1 recording').waitFor();
    await expect
      .poll(async () => (await service.client({ token: user.token }).song.list.query()).length)
      .toBe(1);
    const [song] = await service.client({ token: user.token }).song.list.query();
    expect(song).toMatchObject({ title: 'North', lyrics: 'go north 😀\r\nnow', bpm: 92, key: 'Am' });
    expect(await page.evaluate(storedNotes)).toEqual([
      { label: 'Hum', songId: song!.id, transcription: 'la la', bytes: [82, 73, 70, 70, 1, 2, 3] },
    ]);
  } finally {
    await page.context().close();
  }
});

test('a project file imports as a new project with its order, pin and voice note; a song file there is refused', async () => {
  const user = await service.createUser();
  const project = join(folder, 'Road.vrsij');
  writeFileSync(
    project,
    JSON.stringify({
      version: 1,
      format: 'versari-project',
      exportedAt: '',
      project: { name: 'Road Songs', type: 'album' },
      entries: [
        { position: 9, song: { title: 'Last', lyrics: 'end' }, recordings: [note] },
        {
          position: 2,
          song: { title: 'First', lyrics: 'new words' },
          recordings: [],
          pinned: { versionLabel: 'Version 3', lyrics: 'old words' },
        },
        { position: 4, song: { title: '', lyrics: 'no title' }, recordings: [] },
      ],
    }),
  );
  const song = join(folder, 'Not a project.vrsi');
  writeFileSync(
    song,
    JSON.stringify({ version: 1, format: 'versari-song', song: { title: 'x', lyrics: '' } }),
  );
  const page = await signedIn(user);
  try {
    await page.locator('.nav-item', { hasText: 'Projects' }).click();
    await choose(page, () => page.getByRole('button', { name: 'Import project' }).click(), song);
    const failed = page.getByRole('alertdialog');
    await expect
      .poll(() => failed.innerText())
      .toContain('This is a single song, not a project. Use "Import Song" instead.');
    await failed.getByRole('button', { name: 'OK' }).click();

    await choose(page, () => page.getByRole('button', { name: 'Import project' }).click(), project);
    const dialog = page.getByRole('dialog', { name: 'Import project' });
    const text = await dialog.innerText();
    expect(text).toContain('Album · 2 tracks');
    expect(text).toContain('1 malformed entry was skipped.');
    expect(text).toContain('Import 1 recording across 2 tracks');
    await dialog.getByRole('button', { name: 'Import', exact: true }).click();
    await page.locator('.pp-workspace[aria-label="Road Songs"]').waitFor();
    await expect.poll(() => page.locator('.pp-track-title').allTextContents()).toEqual(['First', 'Last']);
    const [listed] = await service.client({ token: user.token }).project.list.query();
    const detail = await service.client({ token: user.token }).project.getById.query({ id: listed!.id });
    expect(
      detail.songs.map((e) => [e.song.title, e.song.lyrics, e.membership.pinnedVersion?.lyrics ?? null]),
    ).toEqual([
      ['First', 'new words', 'old words'],
      ['Last', 'end', null],
    ]);
    await expect
      .poll(() => page.evaluate(storedNotes))
      .toEqual([
        {
          label: 'Hum',
          songId: detail.songs[1]!.song.id,
          transcription: 'la la',
          bytes: [82, 73, 70, 70, 1, 2, 3],
        },
      ]);
  } finally {
    await page.context().close();
  }
});
