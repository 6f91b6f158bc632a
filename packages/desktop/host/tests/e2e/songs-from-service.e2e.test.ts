// Songs the service makes itself, in the real host: one restored from Recently Deleted and those of an imported
// project file are on the device as soon as the page says so, and open with their lyrics, ready to edit.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { describe, expect, test } from 'vitest';

import { appFolders, screenshotDir, whyHostTestsCannotRun } from './host';
import { HOLD_NEXT_CHOOSER, clickText, signIn, withText } from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host test of songs the service makes: ${missing}.`);

const valueOf = async (session: Session, css: string) =>
  (await session.executeSync(`return document.querySelector(${JSON.stringify(css)})?.value ?? null;`)) as
    string | null;

describe.skipIf(missing !== null)('songs the service makes, in the real host', () => {
  const bed = hostTestBed();

  test('a song restored from Recently Deleted is in Your Songs at once and opens with its lyrics', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    const id = `song_restored_${Date.now().toString(36)}`;
    await api.song.create.mutate({ id, title: 'Second Chance', lyrics: 'back from the bin\n' });
    await api.song.delete.mutate({ id });

    const folders = appFolders();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await signIn(session, user);
      await session.click(await session.waitForElement('[data-testid="songs.trash.open"]', 60_000));
      await session.click(await session.waitForElement('[aria-label="Restore Second Chance"]', 60_000));
      await waitFor('the restore', async () =>
        (await session.findElements('[aria-label="Restore Second Chance"]')).length === 0 ? true : undefined,
      );
      expect(await session.findElements('.rdp-error')).toHaveLength(0);
      await session.click(await withText(session, '.rdp-back', 'Back'));
      // Here at once: no start and no reconnection has pulled since.
      await session.click(await withText(session, '.song-pill-title', 'Second Chance'));
      await waitFor('its lyrics', async () =>
        (await valueOf(session, '.lyrics-textarea')) === 'back from the bin\n' ? true : undefined,
      );
      expect(await valueOf(session, '#song-title-input')).toBe('Second Chance');
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'restored-song-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 300_000);

  test('a track of an imported project opens at once with its lyrics; a line typed there is saved', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    const files = mkdtempSync(join(tmpdir(), 'versari-import-open-'));
    const file = join(files, 'Harbour.vrsij');
    writeFileSync(
      file,
      JSON.stringify({
        version: 1,
        format: 'versari-project',
        project: { name: 'Harbour', type: 'album' },
        entries: [
          { position: 0, song: { title: 'Tide', lyrics: 'the tide comes in\n' }, recordings: [] },
          { position: 1, song: { title: 'Gulls', lyrics: 'gulls overhead\n' }, recordings: [] },
        ],
      }),
    );

    const folders = appFolders();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.nav-item', 'Projects');
      await session.executeSync(HOLD_NEXT_CHOOSER);
      await session.click(await withText(session, '.pp-gallery button', 'Import project'));
      await session.sendKeys(await session.waitForElement('input[type="file"][data-held-chooser]'), file);
      await session.click(await withText(session, '.import-options-modal button', 'Import'));
      await session.waitForElement('.pp-workspace[aria-label="Harbour"]', 60_000);
      // The first track, at once.
      await session.click(await session.waitForElement('.pp-track [aria-label="Open in editor"]', 60_000));
      await waitFor('its lyrics', async () =>
        (await valueOf(session, '.lyrics-textarea')) === 'the tide comes in\n' ? true : undefined,
      );
      expect(await valueOf(session, '#song-title-input')).toBe('Tide');
      const area = await session.findElement('.lyrics-textarea');
      await session.executeSync(
        'const a = arguments[0]; a.focus(); a.setSelectionRange(a.value.length, a.value.length);',
        [area],
      );
      await session.sendKeys(area, 'and the boats go out');
      // Back to the project: the frame saves on the way (automatic save is on by default).
      await session.click(await withText(session, '.editor-back', 'Harbour'));
      await session.waitForElement('.pp-workspace[aria-label="Harbour"]', 60_000);
      const [project] = await api.project.list.query();
      const saved = await waitFor(
        'the typed line on the service',
        async () => {
          const detail = await api.project.getById.query({ id: project!.id });
          const lyrics = detail.songs[0]?.song.lyrics ?? '';
          return lyrics.includes('and the boats go out') ? lyrics : undefined;
        },
        60_000,
      );
      expect(saved.trimEnd()).toBe('the tide comes in\nand the boats go out');
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'imported-track-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  }, 300_000);
});
