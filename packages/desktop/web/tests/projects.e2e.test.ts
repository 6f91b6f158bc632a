// Projects in the shipped page, in chromium against a real service: a keyboard reorder kept across a reload,
// a deleted project brought back from Recently Deleted, mouse drags dropped on a row or released elsewhere, and
// the New project dialog's cover drawn the same in the workspace and the gallery.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist, signedInPage } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let service: TestService;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  [site, service, browser] = await Promise.all([serveDist(), startTestService(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop()]);
});

const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#9d4edd',
  gradientTo: '#5a189a',
  angle: 135,
  glyph: '🎸',
};

async function openProject(page: Page, name: string) {
  await page.locator('.nav-item', { hasText: 'Projects' }).click();
  await page.locator('.project-card', { hasText: name }).click();
  await page.locator('.pp-workspace').waitFor();
}
const titles = (page: Page) => page.locator('.pp-track-title').allTextContents();

test('a keyboard reorder is kept across a reload; a deleted project comes back from Recently Deleted', async () => {
  const user = await service.createUser();
  const api = service.client({ token: user.token });
  const songIds = ['song_e2e_one', 'song_e2e_two', 'song_e2e_three'];
  for (const [i, id] of songIds.entries())
    await api.song.create.mutate({ id, title: ['One', 'Two', 'Three'][i]!, lyrics: 'words to count' });
  const { id: projectId } = await api.project.create.mutate({ name: 'Road Album', type: 'album', cover });
  await api.project.setSongs.mutate({ projectId, songIds });

  const { context, page, errors } = await signedInPage(browser, site.url, service.url, user);

  await openProject(page, 'Road Album');
  await expect.poll(() => titles(page)).toEqual(['One', 'Two', 'Three']);
  await page.getByRole('button', { name: 'Reorder One (position 1 of 3)' }).focus();
  await page.keyboard.press('Space');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Space');
  await page.getByText('Dropped at position 3.').waitFor();
  await expect
    .poll(async () => (await api.project.getById.query({ id: projectId })).songs.map((e) => e.song.title))
    .toEqual(['Two', 'Three', 'One']);

  await page.reload();
  await openProject(page, 'Road Album');
  await expect.poll(() => titles(page)).toEqual(['Two', 'Three', 'One']);

  await page.getByRole('button', { name: 'Delete project' }).click();
  await page.getByRole('button', { name: 'Move to Recently Deleted' }).click();
  await page.locator('.pp-gallery').waitFor();
  expect(await page.locator('.project-card').count()).toBe(0);
  await page.locator('[data-testid="projects.trash.open"]').click();
  await page.getByRole('button', { name: 'Restore Road Album' }).click();
  await page.getByText('Nothing here. Deleted songs and projects appear in this bin.').waitFor();
  await page.getByRole('button', { name: 'Back' }).click();
  await page.locator('.project-card', { hasText: 'Road Album' }).waitFor();
  expect(
    await page.locator('[data-testid="projects.trash.open"]').evaluate((el) => el === document.activeElement),
  ).toBe(true);
  expect(errors).toEqual([]);
  await context.close();
});

test('a mouse drag released outside the list puts the order back and sends nothing; dropped on a row, it is sent', async () => {
  const user = await service.createUser();
  const api = service.client({ token: user.token });
  const songIds = ['song_e2e_drag_one', 'song_e2e_drag_two', 'song_e2e_drag_three'];
  for (const [i, id] of songIds.entries())
    await api.song.create.mutate({ id, title: ['One', 'Two', 'Three'][i]!, lyrics: 'words' });
  const { id: projectId } = await api.project.create.mutate({ name: 'Drag Album', type: 'album', cover });
  await api.project.setSongs.mutate({ projectId, songIds });
  const serviceOrder = async () =>
    (await api.project.getById.query({ id: projectId })).songs.map((e) => e.song.title);
  const before = (await api.project.getById.query({ id: projectId })).updatedAt;

  const { context, page, errors } = await signedInPage(browser, site.url, service.url, user);
  await openProject(page, 'Drag Album');
  await expect.poll(() => titles(page)).toEqual(['One', 'Two', 'Three']);

  const centre = async (selector: string, text?: string) => {
    const box = (await page.locator(selector, text ? { hasText: text } : {}).boundingBox())!;
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const dragThreeOverOne = async () => {
    const from = await centre('.pp-track', 'Three');
    const over = await centre('.pp-track', 'One');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    // In steps, as a hand moves; the row under the pointer hears it over on each move that stays there.
    await page.mouse.move(over.x, over.y, { steps: 8 });
    for (let i = 1; i <= 3; i++) await page.mouse.move(over.x, over.y + i);
    await expect.poll(() => titles(page)).toEqual(['Three', 'One', 'Two']);
  };

  await dragThreeOverOne();
  const outside = await centre('.pp-hero');
  await page.mouse.move(outside.x, outside.y, { steps: 8 });
  await page.mouse.up();
  await expect.poll(() => titles(page)).toEqual(['One', 'Two', 'Three']);
  const after = await api.project.getById.query({ id: projectId });
  expect(after.updatedAt).toEqual(before);
  expect(await serviceOrder()).toEqual(['One', 'Two', 'Three']);

  await dragThreeOverOne();
  await page.mouse.up();
  await expect.poll(serviceOrder).toEqual(['Three', 'One', 'Two']);
  expect(await titles(page)).toEqual(['Three', 'One', 'Two']);
  expect(errors).toEqual([]);
  await context.close();
});

test('the cover the New project dialog shows is the cover the project is made with', async () => {
  const user = await service.createUser();
  const api = service.client({ token: user.token });
  const { context, page, errors } = await signedInPage(browser, site.url, service.url, user);
  await page.locator('.nav-item', { hasText: 'Projects' }).click();
  await page.locator('.pp-new').click();
  const drawn = (locator: ReturnType<Page['locator']>) =>
    locator.evaluate((el) => ({
      background: getComputedStyle(el).backgroundImage,
      glyph: el.textContent,
    }));
  const empty = await drawn(page.locator('.cpd-cover .cover-art'));
  // Typed as a hand types, blanks around it, and sent with Enter.
  await page.locator('.cpd-name').pressSequentially(' Night Drive ');
  const preview = await drawn(page.locator('.cpd-cover .cover-art'));
  expect(preview).not.toEqual(empty);
  await page.locator('.cpd-name').press('Enter');
  await page.locator('.pp-workspace').waitFor();
  const hero = await drawn(page.locator('.pp-workspace .cover-art').first());
  await page.locator('.pp-back').click();
  const card = await drawn(page.locator('.project-card', { hasText: 'Night Drive' }).locator('.cover-art'));
  const [stored] = await api.project.list.query();
  expect(stored?.name).toBe('Night Drive');
  expect(preview.glyph).toBe(stored?.cover.glyph);
  expect(hero).toEqual(preview);
  expect(card).toEqual(preview);
  expect(errors).toEqual([]);
  await context.close();
});
