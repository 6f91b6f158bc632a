// A project file in the real host, as two users would pass one on: the first records a voice note for one of
// the project's songs, exports the project through the GTK save dialog, signs out; the second imports the file
// and gets the project back with its songs in order, its pin and the note. A screenshot of the imported
// project is kept beside the other host screenshots.
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { describe, expect, test } from 'vitest';

import { appFolders, saveInDialog, screenshotDir, whyHostTestsCannotRun } from './host';
import {
  HOLD_NEXT_CHOOSER,
  clickText,
  signIn,
  STORED_NOTES,
  stopTakeAt,
  withText,
  type StoredNote,
} from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host project file test: ${missing}.`);

/** The voice notes this device holds, counted by song. */
const NOTES_BY_SONG = `
const done = arguments[arguments.length - 1];
const open = indexedDB.open('versari-recordings');
open.onerror = () => done({ error: String(open.error) });
open.onsuccess = () => {
  const db = open.result;
  if (!db.objectStoreNames.contains('recordings')) { db.close(); done({}); return; }
  const counts = {};
  const index = db.transaction('recordings').objectStore('recordings').index('songId').openKeyCursor();
  index.onsuccess = () => {
    const cursor = index.result;
    if (!cursor) { db.close(); done(counts); return; }
    counts[cursor.key] = (counts[cursor.key] ?? 0) + 1;
    cursor.continue();
  };
};`;

const textsOf = async (session: Session, css: string) =>
  (await session.executeSync(
    `return [...document.querySelectorAll(${JSON.stringify(css)})].map((e) => e.textContent.trim());`,
  )) as string[];

describe.skipIf(missing !== null)('a project file in the real host', () => {
  const bed = hostTestBed();

  test('exported with a voice note through the save dialog, it comes back in another account with its order, pin and note', async () => {
    const owner = await bed.service.createUser();
    const other = await bed.service.createUser();
    const api = bed.service.client({ token: owner.token });
    const stamp = Date.now().toString(36);
    const [south, north] = [`song_south_${stamp}`, `song_north_${stamp}`];
    await api.song.create.mutate({ id: south, title: 'South', lyrics: 'first words' });
    await api.song.create.mutate({ id: north, title: 'North', lyrics: 'go north' });
    await api.song.update.mutate({
      id: south,
      data: { title: 'South', lyrics: 'second words' },
      versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
    });
    const firstVersion = (await api.song.listVersions.query({ songId: south })).items.find(
      (v) => v.versionNumber === 1,
    );
    expect(firstVersion?.lyrics).toBe('first words');
    const { id: projectId } = await api.project.create.mutate({
      name: 'Road Songs',
      type: 'album',
      cover: { kind: 'gradient', gradientFrom: '#3a86ff', gradientTo: '#0353a4', angle: 120, glyph: '🎸' },
    });
    await api.project.setSongs.mutate({ projectId, songIds: [south, north] });
    await api.project.setPinnedVersion.mutate({
      projectId,
      songId: south,
      versionId: String(firstVersion!.id),
    });

    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-project-file-'));
    const target = join(files, 'Road Songs.vrsij');
    const host = await bed.launch(folders, { env: { GTK_USE_PORTAL: '0' } });
    try {
      const { session } = host;
      await signIn(session, owner);

      // A voice note for North, recorded in its Record tab on WebKit's generated microphone.
      await session.click(await withText(session, '.song-pill-title', 'North'));
      await session.click(await session.waitForElement('#rp-tab-record', 60_000));
      await session.click(await session.waitForElement('[data-testid="mini-rec-btn"]', 60_000));
      await stopTakeAt(session, '.mini-recorder-time', '[data-testid="mini-rec-btn"]', '00:02');
      await session.waitForElement('[data-testid="mini-recorder-item"]', 60_000);
      const [take] = (await session.executeAsync(STORED_NOTES)) as StoredNote[];
      expect(take, host.log()).toMatchObject({ songId: north, duration: 2 });

      // The project to a file through the host's save dialog.
      await clickText(session, '.nav-item', 'Projects');
      await session.click(await withText(session, '.project-card-name', 'Road Songs'));
      await session.click(await withText(session, '.pp-workspace button', 'Export'));
      await session.click(await withText(session, '.ped-modal button', 'Export'));
      await saveInDialog(bed.display, target);
      const written = await waitFor(
        'the whole project file',
        async () => {
          if (!existsSync(target)) return undefined;
          const text = readFileSync(target, 'utf8');
          return text.endsWith('}') ? text : undefined;
        },
        60_000,
      );
      const bundle = JSON.parse(written) as {
        format: string;
        project: { name: string };
        entries: {
          song: { title: string };
          pinned?: { versionLabel: string; lyrics: string };
          recordings: { mimeType: string; data: string }[];
        }[];
      };
      expect(bundle.format).toBe('versari-project');
      expect(bundle.entries.map((e) => [e.song.title, e.pinned ?? null, e.recordings.length])).toEqual([
        ['South', { versionLabel: 'Version 1', lyrics: 'first words' }, 0],
        ['North', null, 1],
      ]);
      expect(bundle.entries[1]!.recordings[0]).toMatchObject({ mimeType: take!.type, data: take!.data });
      await waitFor('the export dialog closed', async () =>
        (await session.findElements('.ped-modal')).length === 0 ? true : undefined,
      );

      // The other account imports the file.
      await clickText(session, '.nav-item', 'Settings');
      await clickText(session, '.settings-footer-btn', 'Log Out');
      await signIn(session, other);
      await clickText(session, '.nav-item', 'Projects');
      await session.executeSync(HOLD_NEXT_CHOOSER);
      await session.click(await withText(session, '.pp-gallery button', 'Import project'));
      await session.sendKeys(await session.waitForElement('input[type="file"][data-held-chooser]'), target);
      const confirm = await session.waitForElement('.import-options-modal', 60_000);
      const summary = await session.executeSync('return arguments[0].textContent;', [confirm]);
      expect(summary).toContain('Import 1 recording across 2 tracks');
      await session.click(await withText(session, '.import-options-modal button', 'Import'));
      await session.waitForElement('.pp-workspace[aria-label="Road Songs"]', 60_000);
      await waitFor('the imported tracks', async () => {
        const titles = await textsOf(session, '.pp-track-title');
        return titles.join('|') === 'South|North' ? true : undefined;
      });
      expect(await textsOf(session, '.pp-track-pin')).toHaveLength(1);

      const otherApi = bed.service.client({ token: other.token });
      const [imported] = await otherApi.project.list.query();
      const detail = await otherApi.project.getById.query({ id: imported!.id });
      expect(
        detail.songs.map((e) => [e.song.title, e.song.lyrics, e.membership.pinnedVersion?.lyrics ?? null]),
      ).toEqual([
        ['South', 'second words', 'first words'],
        ['North', 'go north', null],
      ]);
      const newNorth = detail.songs[1]!.song.id;
      const notes = await waitFor('the restored note', async () => {
        const stored = (await session.executeAsync(STORED_NOTES)) as StoredNote[];
        const restored = stored.filter((n) => n.songId === newNorth);
        return restored.length > 0 ? restored : undefined;
      });
      expect(notes).toHaveLength(1);
      expect(notes[0]).toMatchObject({ label: take!.label, type: take!.type, data: take!.data, duration: 2 });
      // It only has to decode as audio: how much of the counter's two seconds the recorder caught varies.
      expect(
        typeof notes[0]!.seconds === 'number' && notes[0]!.seconds > 0.5,
        String(notes[0]!.seconds),
      ).toBe(true);
      await session.screenshot(join(screenshotDir, 'project-file-imported.png'));

      await session.click(await session.findElement('.titlebar-btn--close'));
      expect(await host.exited(30_000), host.log()).toBe(0);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'project-file-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  }, 300_000);

  test('exported right after an edit, the project file holds the edit', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    const songId = `song_edit_${Date.now().toString(36)}`;
    await api.song.create.mutate({ id: songId, title: 'Fresh Ink', lyrics: 'first line' });
    const { id: projectId } = await api.project.create.mutate({
      name: 'Fresh Project',
      type: 'ep',
      cover: { kind: 'gradient', gradientFrom: '#112233', gradientTo: '#445566', angle: 90, glyph: '⭐' },
    });
    await api.project.setSongs.mutate({ projectId, songIds: [songId] });
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-project-file-'));
    const target = join(files, 'Fresh Project.vrsij');
    const host = await bed.launch(folders, { env: { GTK_USE_PORTAL: '0' } });
    try {
      const { session } = host;
      await signIn(session, user);
      await session.click(await withText(session, '.song-pill-title', 'Fresh Ink'));
      const area = await session.waitForElement('.lyrics-textarea', 60_000);
      await waitFor('the song’s lyrics', async () =>
        (await session.executeSync('return arguments[0].value;', [area])) === 'first line' ? true : undefined,
      );
      await session.executeSync(
        'arguments[0].focus(); arguments[0].setSelectionRange(arguments[0].value.length, arguments[0].value.length);',
        [area],
      );
      await session.sendKeys(area, '\uE007added just now');
      // At once, before the pause that saves by itself.
      await clickText(session, '.nav-item', 'Projects');
      await session.click(await withText(session, '.project-card-name', 'Fresh Project'));
      await session.click(await withText(session, '.pp-workspace button', 'Export'));
      await session.click(await withText(session, '.ped-modal button', 'Export'));
      await saveInDialog(bed.display, target);
      const written = await waitFor(
        'the whole project file',
        async () => {
          if (!existsSync(target)) return undefined;
          const text = readFileSync(target, 'utf8');
          return text.endsWith('}') ? text : undefined;
        },
        60_000,
      );
      const bundle = JSON.parse(written) as { entries: { song: { title: string; lyrics: string } }[] };
      expect(bundle.entries.map((e) => [e.song.title, e.song.lyrics])).toEqual([
        ['Fresh Ink', 'first line\nadded just now\n'],
      ]);
    } catch (error) {
      await host.session
        .screenshot(join(screenshotDir, 'project-export-after-edit-failure.png'))
        .catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  }, 300_000);

  test('killed while it restores the voice notes of a project file, the next start finishes the import or reports it, and makes no second copy', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    const name = `Sixty Notes ${Date.now().toString(36)}`;
    const noteData = () => randomBytes(300_000).toString('base64');
    const bundle = {
      version: 1,
      format: 'versari-project',
      exportedAt: new Date().toISOString(),
      project: { name, type: 'album' },
      entries: [0, 1, 2].map((position) => ({
        position,
        song: { title: `Track ${position + 1}`, lyrics: `line of track ${position + 1}` },
        recordings: Array.from({ length: 20 }, (_, i) => ({
          id: `note_${position}_${i}`,
          label: `Take ${i + 1}`,
          duration: 3,
          createdAt: '2026-01-01T00:00:00.000Z',
          mimeType: 'audio/webm',
          data: noteData(),
        })),
      })),
    };
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-project-file-'));
    const source = join(files, `${name}.vrsij`);
    writeFileSync(source, JSON.stringify(bundle));
    let restoredWhenKilled = -1;
    try {
      const first = await bed.launch(folders);
      try {
        const { session } = first;
        await signIn(session, user);
        await clickText(session, '.nav-item', 'Projects');
        await session.executeSync(HOLD_NEXT_CHOOSER);
        await session.click(await withText(session, '.pp-gallery button', 'Import project'));
        await session.sendKeys(await session.waitForElement('input[type="file"][data-held-chooser]'), source);
        await session.waitForElement('.import-options-modal', 60_000);
        await session.click(await withText(session, '.import-options-modal button', 'Import'));
        // Killed once some notes are stored and before the last.
        restoredWhenKilled = await waitFor(
          'voice notes being restored',
          async () => {
            const detail = (await session.executeSync(
              `return document.querySelector('.import-progress-detail')?.textContent ?? '';`,
            )) as string;
            const count = /\((\d+) of 60\)/.exec(detail);
            return count && Number(count[1]) > 0 ? Number(count[1]) : undefined;
          },
          120_000,
        );
        await first.kill();
      } finally {
        await first.stop();
      }
      expect(restoredWhenKilled).toBeLessThan(60);

      const second = await bed.launch(folders);
      try {
        const { session } = second;
        await waitFor(
          'the sign-in form or the songs home',
          async () => {
            if ((await session.findElements('input[name="email"]')).length > 0) {
              await signIn(session, user);
              return true;
            }
            return (await session.findElements('.ysp-new-btn')).length > 0 ? true : undefined;
          },
          60_000,
        );
        const told = await waitFor(
          'the word on the import',
          async () => {
            const toasts = await textsOf(session, '.toast-host-toast');
            return toasts.find((text) => text.includes(`The import of “${name}”`));
          },
          120_000,
        );
        const projects = (await api.project.list.query()).filter((p) => p.name.startsWith('Sixty Notes'));
        expect(projects.map((p) => [p.name, p.songCount])).toEqual([[name, 3]]);
        const detail = await api.project.getById.query({ id: projects[0]!.id });
        const counts = (await session.executeAsync(NOTES_BY_SONG)) as Record<string, number>;
        const perSong = detail.songs.map((e) => counts[e.song.id] ?? 0);
        const restored = perSong.reduce((sum, n) => sum + n, 0);
        if (told.includes('was finished')) {
          expect(perSong).toEqual([20, 20, 20]);
        } else {
          expect(told).toContain(`was cut short: ${restored} of 60 voice notes were restored.`);
        }
        expect(Object.values(counts).reduce((sum, n) => sum + n, 0)).toBe(restored);
        await session.screenshot(join(screenshotDir, 'project-import-after-kill.png'));
      } finally {
        await second.stop();
      }
    } finally {
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  }, 400_000);
});
