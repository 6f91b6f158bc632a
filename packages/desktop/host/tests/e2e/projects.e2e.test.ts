// The projects view in the real host: the gallery's covers with their glyphs and a workspace's statistics, as
// screenshots beside the other host screenshots.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  pngSize,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host projects run: ${missing}.`);

let display: Display;
let service: TestService;

const bodyText = async (session: Session) => {
  const text = await session.executeSync('return document.body.textContent;');
  return typeof text === 'string' ? text : '';
};

describe.skipIf(missing !== null)('projects in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('the gallery shows each cover with its glyph; a workspace shows Progress, Words and Est. runtime', async () => {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    const words = (n: number) => Array.from({ length: n }, (_, i) => `word${i}`).join(' ');
    const songIds = ['song_host_a', 'song_host_b', 'song_host_c'];
    for (const [i, id] of songIds.entries())
      await api.song.create.mutate({ id, title: `Track ${i + 1}`, lyrics: `${words(150)}\n${words(75)}` });
    const covers = [
      { gradientFrom: '#9d4edd', gradientTo: '#5a189a', angle: 135, glyph: '🎸' },
      { gradientFrom: '#3a86ff', gradientTo: '#0353a4', angle: 120, glyph: '📖' },
      { gradientFrom: '#ef9f27', gradientTo: '#854f0b', angle: 135, glyph: '🔥' },
    ];
    const { id: album } = await api.project.create.mutate({
      name: 'Harbour Lights',
      type: 'album',
      targetCount: 10,
      cover: { kind: 'gradient', ...covers[0]! },
    });
    await api.project.setSongs.mutate({ projectId: album, songIds });
    await api.project.create.mutate({
      name: 'Notebook',
      type: 'book',
      cover: { kind: 'gradient', ...covers[1]! },
    });
    await api.project.create.mutate({
      name: 'Live Set',
      type: 'setlist',
      cover: { kind: 'gradient', ...covers[2]! },
    });

    const host = await launchHost({ display, folders: appFolders(), serviceUrl: service.url });
    const { session } = host;
    try {
      const first = await waitFor('the sign-in form', async () =>
        (await session.findElements('input[name="email"]')).length > 0 ? true : undefined,
      );
      expect(first).toBe(true);
      await session.sendKeys(await session.findElement('input[name="email"]'), user.email);
      await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
      await session.click(await session.findElement('button.login-submit'));
      await session.waitForElement('.ysp-new-btn');

      const projectsEntry = await waitFor('the Projects entry', async () => {
        for (const item of await session.findElements('.nav-item')) {
          const text = await session.executeSync('return arguments[0].textContent;', [item]);
          if (typeof text === 'string' && text.includes('Projects')) return item;
        }
        return undefined;
      });
      await session.click(projectsEntry);
      await waitFor('three project cards', async () =>
        (await session.findElements('.project-card')).length === 3 ? true : undefined,
      );
      const glyphs = await session.executeSync(
        "return [...document.querySelectorAll('.project-card .cover-art-glyph')].map((g) => g.textContent);",
      );
      expect(glyphs).toEqual(covers.map((c) => c.glyph));
      const gallery = join(screenshotDir, 'projects-gallery.png');
      await session.screenshot(gallery);
      expect(pngSize(readFileSync(gallery)).width).toBeGreaterThan(0);

      await session.click((await session.findElements('.project-card'))[0]!);
      await waitFor('the workspace statistics', async () =>
        (await bodyText(session)).includes('Est. runtime') ? true : undefined,
      );
      const text = await bodyText(session);
      for (const label of ['Progress', '3 / 10 tracks', 'Words', '675', 'Est. runtime', '4:30'])
        expect(text).toContain(label);
      await session.screenshot(join(screenshotDir, 'project-workspace.png'));
    } finally {
      await host.stop();
    }
  });
});
