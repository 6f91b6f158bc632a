// Takes the help articles' eight screenshots from the real host on a display of its own, on a seeded account,
// and writes them as the page's help assets. Run it through scripts/help-screenshots, then build again to embed
// them.
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { startTestService } from '@versari/service/testing.ts';

import {
  appFolders,
  launchHost,
  repoRoot,
  startDisplay,
  whyHostTestsCannotRun,
  type RunningHost,
} from './host';
import { clickText, signIn, withText } from './page-actions';
import { waitFor, type Session } from './webdriver';

const OUT = join(repoRoot, 'packages/desktop/web/public/help-assets');

const LYRICS = [
  '[Verse 1]',
  'The night is long and the city is bright',
  'I walk alone through the neon light',
  'Every window holds a story inside',
  'Every corner is a place to hide',
  '',
  '[Chorus]',
  'Hold on, hold on to the fire',
  'Carry me higher, higher',
  'Hold on, hold on to the fire',
  'We are the sparks of desire',
  '',
].join('\n');

/** Waits for `css` to match, or goes on after `ms` when what it marks is only nice to have in the picture. */
async function settle(session: Session, css: string, ms = 15_000): Promise<void> {
  await waitFor(css, async () => ((await session.findElements(css)).length > 0 ? true : undefined), ms).catch(
    () => console.warn(`help-screenshots: ${css} did not show within ${ms} ms; taking the picture anyway`),
  );
  // Lets entrance animations end, so that nothing is caught half way.
  await session.executeAsync(
    'const done = arguments[0];' +
      'const finite = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);' +
      'Promise.all(finite.map((a) => a.finished.catch(() => undefined))).then(() => done(true));',
    [],
  );
}

async function shoot(session: Session, name: string, scratch: string): Promise<void> {
  const path = join(scratch, `${name}.png`);
  await session.screenshot(path);
  copyFileSync(path, join(OUT, `${name}.png`));
  console.log(`help-screenshots: ${name}.png`);
}

async function main(): Promise<void> {
  const missing = whyHostTestsCannotRun();
  if (missing !== null) throw new Error(`help-screenshots cannot run: ${missing}`);
  mkdirSync(OUT, { recursive: true });
  const folders = appFolders();
  const scratch = join(folders.root, 'shots');
  mkdirSync(scratch);
  const display = await startDisplay();
  const service = await startTestService();
  let host: RunningHost | null = null;
  try {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    const preferences = defaultPreferences();
    Object.assign(preferences.editor, {
      rhymeHighlighting: true,
      showLineNumbers: true,
      showStructureLabels: true,
      sectionColorCoding: true,
      matchingWordHighlight: true,
    });
    await api.user.updatePreferences.mutate(preferences as never);
    const song = await api.song.create.mutate({ id: 'song_help_shots', title: 'Neon Fire', lyrics: 'draft' });
    // Three saved versions, for the history.
    const every = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 };
    for (const lyrics of [LYRICS.split('\n[Chorus]')[0]!, LYRICS.replace('bright', 'wide'), LYRICS]) {
      await api.song.update.mutate({ id: song.id, data: { lyrics }, versionPreferences: every } as never);
    }

    host = await launchHost({ display, folders, serviceUrl: service.url });
    const { session } = host;
    await signIn(session, user);
    await clickText(session, '.song-pill-title', 'Neon Fire');
    await session.waitForElement('.lyrics-textarea', 60_000);

    await settle(session, '.editor-overlay .rhyme-hl');
    await shoot(session, 'app-interface', scratch);

    // The overlay's own picture also marks every "fire" of a selected one: selected as a mouse would, since the
    // engine reports a scripted selection of a text box to the box alone.
    await session.executeSync(
      'const box = document.querySelector(".lyrics-textarea"); box.focus();' +
        'box.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));' +
        'const at = box.value.indexOf("fire"); box.setSelectionRange(at, at + 4);' +
        'box.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));',
      [],
    );
    await settle(session, '.editor-overlay .match-hl');
    await shoot(session, 'editor-overlay', scratch);

    await session.sendKeys(
      await session.waitForElement('input[aria-label="Word to look up"]', 60_000),
      'fire',
    );
    await settle(session, '.lxp-rhyme-list');
    await shoot(session, 'lexiloom-panel', scratch);

    await session.click(await session.findElement('#rp-tab-versions'));
    await settle(session, '.vh-row');
    await shoot(session, 'version-history', scratch);

    await session.click(await session.findElement('#rp-tab-ai'));
    await settle(session, '.ai-panel__heading');
    await shoot(session, 'ai-panel', scratch);

    await session.click(await session.findElement('.metronome-toggle'));
    await session.click(await session.waitForElement('.metronome-expand-btn', 30_000));
    await settle(session, '.metronome-body');
    await shoot(session, 'metronome-panel', scratch);

    await clickText(session, '.sidebar .nav-item', 'Voice Recorder');
    await settle(session, '.recorder-heading');
    await shoot(session, 'recorder-panel', scratch);

    await clickText(session, '.sidebar .nav-item', 'Help');
    await withText(session, '.help-article__title', 'Welcome to Versari');
    await settle(session, '.help-screenshot img');
    await shoot(session, 'help-center', scratch);
  } finally {
    await host?.stop();
    await service.stop();
    await display.stop();
    folders.remove();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
