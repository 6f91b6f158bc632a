// The Record tab in the real host, on WebKit's generated microphone: a take is recorded, stored in the page's
// database in the type WebKit records and decodes there, and the Voice Recorder view lists it; with recordings
// not kept, closing the window by its title bar leaves none for the next start.
import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';

import { appFolders, screenshotDir, whyHostTestsCannotRun } from './host';
import { clickText, signIn, STORED_NOTES, stopTakeAt, withText, type StoredNote } from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host recorder tests: ${missing}.`);

const textOf = (session: Session, css: string) =>
  session.executeSync(
    `const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`,
  );

// The microphone request's outcome (the error's name when refused) and whether the inputs have names.
const CAPTURE_REQUESTS = `
const done = arguments[arguments.length - 1];
const outcome = (request) => request.then(
  (stream) => { if (stream && stream.getTracks) stream.getTracks().forEach((t) => t.stop()); return 'granted'; },
  (error) => error.name);
(async () => {
  const audio = await outcome(navigator.mediaDevices.getUserMedia({ audio: true }));
  const inputs = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput');
  done({ audio, named: inputs.length > 0 && inputs.every((d) => d.label !== '') });
})();`;

// Counts the microphone's tracks the page is given from here on; `liveTracks` says how many still run.
const WATCH_TRACKS = `
const given = [];
const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
navigator.mediaDevices.getUserMedia = async (constraints) => {
  const stream = await ask(constraints);
  given.push(...stream.getTracks());
  return stream;
};
window.liveTracks = () => ({ given: given.length, live: given.filter((t) => t.readyState === 'live').length });`;

describe.skipIf(missing !== null)('the recorder in the real host', () => {
  const bed = hostTestBed();

  test('Record clicked twice fast, then the view left: the microphone is let go and no take goes on', async () => {
    const user = await bed.service.createUser();
    const folders = appFolders();
    try {
      const host = await bed.launch(folders);
      try {
        const { session } = host;
        await signIn(session, user);
        await session.click(await session.findElement('.ysp-new-btn'));
        const title = await session.waitForElement('#song-title-input', 60_000);
        await session.clear(title);
        await session.sendKeys(title, 'Quick Twice');
        await session.sendKeys(await session.findElement('.lyrics-textarea'), 'la la');
        await session.click(await withText(session, 'button', 'Create'));
        await withText(session, 'button', 'Save');
        await session.click(await session.waitForElement('#rp-tab-record', 60_000));
        await session.waitForElement('[data-testid="mini-rec-btn"]', 60_000);
        await session.executeSync(WATCH_TRACKS);
        // Both clicks in one turn of the page, before the microphone can answer; then another tab.
        await session.executeSync(`
          const record = document.querySelector('[data-testid="mini-rec-btn"]');
          record.click();
          record.click();
          document.querySelector('#rp-tab-lexiloom').click();`);
        await waitFor('the microphone asked for and let go', async () => {
          const tracks = (await session.executeSync('return window.liveTracks();')) as {
            given: number;
            live: number;
          };
          return tracks.given > 0 && tracks.live === 0 ? tracks : undefined;
        });
        expect(await session.executeSync('return document.querySelectorAll(".recording").length;')).toBe(0);
        const before = (await session.executeAsync(STORED_NOTES)) as StoredNote[];
        expect(before.length, host.log()).toBeLessThanOrEqual(1);
        // Back on the tab: nothing records, and what was stored, if anything, keeps its length.
        await session.click(await session.findElement('#rp-tab-record'));
        await waitFor('the Record tab back', async () =>
          (await textOf(session, '.mini-recorder-status')) === 'Ready' ? true : undefined,
        );
        const after = (await session.executeAsync(STORED_NOTES)) as StoredNote[];
        expect(after.map((t) => t.duration)).toEqual(before.map((t) => t.duration));
        expect(await session.executeSync('return window.liveTracks().live;')).toBe(0);
      } catch (error) {
        await host.session.screenshot(join(screenshotDir, 'recorder-twice-failure.png')).catch(() => undefined);
        throw error;
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);

  test('Record and Stop store a take that decodes; not kept, it is gone after a close by the title bar', async () => {
    const user = await bed.service.createUser();
    const settings = defaultPreferences();
    settings.recording.keepRecordingsAfterSession = false;
    await bed.service.client({ token: user.token }).user.updatePreferences.mutate(settings);
    const folders = appFolders();
    try {
      const host = await bed.launch(folders);
      try {
        const { session } = host;
        await signIn(session, user);
        // Under the driver WebKit has the driver's session grant capture without asking the window (so its
        // refusals of video and screen capture are not seen here); the microphone and the inputs' names are there.
        const granted = (await session.executeAsync(CAPTURE_REQUESTS)) as Record<string, unknown>;
        expect(granted, host.log()).toMatchObject({ audio: 'granted', named: true });
        await session.click(await session.findElement('.ysp-new-btn'));
        const title = await session.waitForElement('#song-title-input', 60_000);
        await session.clear(title);
        await session.sendKeys(title, 'Take One');
        await session.sendKeys(await session.findElement('.lyrics-textarea'), 'la la');
        await session.click(await withText(session, 'button', 'Create'));
        await withText(session, 'button', 'Save');
        await session.click(await session.waitForElement('#rp-tab-record', 60_000));
        await session.click(await session.waitForElement('[data-testid="mini-rec-btn"]', 60_000));
        await waitFor('the take running', async () =>
          (await textOf(session, '.mini-recorder-status')) === 'Recording...' ? true : undefined,
        );
        // Stopped at 00:03, so a generated microphone that begins up to a second after the page's counter still
        // leaves more than a second of sound.
        await stopTakeAt(session, '.mini-recorder-time', '[data-testid="mini-rec-btn"]', '00:03');
        await session.waitForElement('[data-testid="mini-recorder-item"]', 60_000);
        const takes = (await session.executeAsync(STORED_NOTES)) as StoredNote[];
        expect(takes, host.log()).toHaveLength(1);
        const [take] = takes;
        expect(take!.type).toMatch(/^audio\/mp4/);
        expect(take!.duration).toBe(3);
        expect(typeof take!.seconds === 'number' && take!.seconds > 1, String(take!.seconds)).toBe(true);
        await session.click(
          await session.findElement('[data-testid="mini-recorder-item"] button[title="Play"]'),
        );
        await session.waitForElement('[data-testid="mini-recorder-item"] button[title="Pause"]', 10_000);
        await session.screenshot(join(screenshotDir, 'record-tab.png'));
        // The same take in the Voice Recorder view, under the open song.
        await clickText(session, '.nav-item', 'Voice Recorder');
        const listed = await waitFor('the take in the Voice Recorder', async () => {
          const label = await textOf(session, '[data-testid="recorder-item"] .recorder-item-label');
          return typeof label === 'string' ? label : undefined;
        });
        expect(listed).toBe(take!.label);
        await session.screenshot(join(screenshotDir, 'voice-recorder-view.png'));
        await session.click(await session.findElement('.titlebar-btn--close'));
        expect(await host.exited(30_000), host.log()).toBe(0);
      } catch (error) {
        await host.session.screenshot(join(screenshotDir, 'recorder-failure.png')).catch(() => undefined);
        throw error;
      } finally {
        await host.stop();
      }
      const again = await bed.launch(folders);
      try {
        await again.session.waitForElement('.ysp-new-btn', 60_000);
        expect(await again.session.executeAsync(STORED_NOTES)).toEqual([]);
      } finally {
        await again.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);
});
