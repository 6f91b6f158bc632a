// Undo in the real host, whose engine answers Ctrl+Z in a text area with nothing of its own: a Tab, a word
// picked from the look-up and an accepted inline suggestion are each taken back by one Ctrl+Z, and Ctrl+Shift+Z
// puts the last back.
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService } from '@versari/service/testing.ts';
import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { appFolders, launchHost, startDisplay, whyHostTestsCannotRun, type Display } from './host';
import { clickText, signIn, withText } from './page-actions';
import { waitFor, type Element, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host undo tests: ${missing}.`);

// WebDriver's keys: modifiers stay down until NULL.
const TAB = '\uE004';
const HOME = '\uE011';
const END = '\uE010';
const UNDO = '\uE009z\uE000';
const REDO = '\uE009\uE008z\uE000';

let display: Display;
let endpoint: FakeAiEndpoint;
let service: TestService;

describe.skipIf(missing !== null)('undo in the real host', () => {
  beforeAll(async () => {
    display = await startDisplay();
    endpoint = await startFakeAiEndpoint({ kind: 'content', content: '1. Into the quiet of the night' });
    service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
  });

  afterAll(async () => {
    await service?.stop();
    await endpoint?.stop();
    await display?.stop();
  });

  test('a Tab, a looked-up word and an accepted line: one Ctrl+Z each, and Ctrl+Shift+Z redoes', async () => {
    const user = await service.createUser();
    const api = service.client({ token: user.token });
    const preferences = defaultPreferences();
    Object.assign(preferences.ai, { inlineSuggestions: true, prefetchSuggestions: false });
    await api.user.updatePreferences.mutate(preferences as never);
    await api.song.create.mutate({ id: 'song_undo', title: 'Undo', lyrics: '' });
    const host = await launchHost({ display, folders: appFolders(), serviceUrl: service.url });
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.song-pill-title', 'Undo');
      const area = await session.waitForElement('.lyrics-textarea', 60_000);
      const valueIs = (text: string) => settled(session, area, text);

      await session.sendKeys(area, 'my heart');
      await valueIs('my heart');
      // At the line's start, so that Tab indents rather than asks for a suggestion.
      await session.sendKeys(area, `${HOME}${TAB}`);
      await valueIs('  my heart');
      await session.sendKeys(area, UNDO);
      await valueIs('my heart');
      expect(await session.executeSync('return arguments[0].selectionStart;', [area])).toBe(0);

      await session.executeSync(
        'const area = arguments[0]; area.focus(); area.setSelectionRange(5, 5);' +
          "area.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 180 }));",
        [area],
      );
      await session.click(await withText(session, '.context-menu-item', 'Look up "heart"'));
      await session.click(await withText(session, '.wlp-result-item .wlp-word', 'apart'));
      await valueIs('my apart');
      await session.sendKeys(area, UNDO);
      await valueIs('my heart');

      await session.sendKeys(area, `${END} again.`);
      await valueIs('my heart again.');
      await session.sendKeys(area, TAB);
      await session.waitForElement('.inline-suggestion-popover__item', 60_000);
      await session.sendKeys(area, '1');
      const accepted = 'my heart again.\nInto the quiet of the night';
      await valueIs(accepted);
      await session.sendKeys(area, UNDO);
      await valueIs('my heart again.');
      await session.sendKeys(area, REDO);
      await valueIs(accepted);
    } finally {
      await host.stop();
    }
  }, 240_000);
});

/** The text area's value once it is `text`; a different value at the deadline fails with what it was. */
async function settled(session: Session, area: Element, text: string): Promise<void> {
  let last: unknown;
  try {
    await waitFor(`the text ${JSON.stringify(text)}`, async () => {
      last = await session.executeSync('return arguments[0].value;', [area]);
      return last === text ? true : undefined;
    });
  } catch {
    expect(last).toBe(text);
  }
}
