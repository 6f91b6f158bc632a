// What the host tests do on the page as a user would: sign in, find a control by its text.
import type { TestUser } from '@versari/service/testing.ts';

import { waitFor, type Element, type Session } from './webdriver';

// The driver answers a chooser the page opens from script by cancelling it, so the next file input's click
// is held and the test types the file's path into that input instead, as a user's choice would arrive.
export const HOLD_NEXT_CHOOSER = `
const click = HTMLInputElement.prototype.click;
HTMLInputElement.prototype.click = function () {
  if (this.type !== 'file') return click.call(this);
  HTMLInputElement.prototype.click = click;
  this.setAttribute('data-held-chooser', '');
};`;

/** Signs in on the sign-in screen and waits for the songs home. */
export async function signIn(session: Session, user: Pick<TestUser, 'email' | 'password'>): Promise<void> {
  await session.sendKeys(await session.waitForElement('input[name="email"]', 60_000), user.email);
  await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
  await session.click(await session.findElement('button.login-submit'));
  await session.waitForElement('.ysp-new-btn', 60_000);
}

/** The first element matching `css` whose text, trimmed, is `text`, once there. */
export function withText(session: Session, css: string, text: string): Promise<Element> {
  return waitFor(
    `"${text}" in ${css}`,
    async () => {
      for (const element of await session.findElements(css)) {
        const content = await session.executeSync('return arguments[0].textContent.trim();', [element]);
        if (content === text) return element;
      }
      return undefined;
    },
    60_000,
  );
}

/** Clicks the first element matching `css` whose text holds `text`. */
export async function clickText(session: Session, css: string, text: string): Promise<void> {
  const found = await waitFor(`"${text}" in ${css}`, async () => {
    for (const element of await session.findElements(css)) {
      const content = await session.executeSync('return arguments[0].textContent;', [element]);
      if (typeof content === 'string' && content.includes(text)) return element;
    }
    return undefined;
  });
  await session.click(found);
}

/**
 * Has the page click `button` itself the moment the counter `time` shows `shown` ("00:02"), so that no round trip
 * of the driver, slow on a busy machine, lets the counter run past it.
 */
export async function stopTakeAt(
  session: Session,
  time: string,
  button: string,
  shown: string,
): Promise<void> {
  await session.executeSync(
    `const [timeCss, buttonCss, shown] = arguments;
const time = document.querySelector(timeCss);
const check = () => {
  if (time.textContent !== shown) return;
  observer.disconnect();
  document.querySelector(buttonCss).click();
};
const observer = new MutationObserver(check);
observer.observe(time, { childList: true, characterData: true, subtree: true });
check();`,
    [time, button, shown],
  );
}

// Every stored voice note: its song, label, type, size, bytes as Base64, the length it was stored with and,
// decoded by the page, its length in seconds (or why it did not decode). For executeAsync.
export const STORED_NOTES = `
const done = arguments[arguments.length - 1];
const open = indexedDB.open('versari-recordings');
open.onerror = () => done({ error: String(open.error) });
open.onsuccess = () => {
  const db = open.result;
  if (!db.objectStoreNames.contains('recordings')) { db.close(); done([]); return; }
  const all = db.transaction('recordings').objectStore('recordings').getAll();
  all.onsuccess = async () => {
    db.close();
    const out = [];
    for (const r of all.result) {
      const bytes = new Uint8Array(await r.blob.arrayBuffer());
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      let seconds = null;
      try {
        const context = new AudioContext();
        seconds = (await context.decodeAudioData(bytes.slice().buffer)).duration;
        await context.close();
      } catch (e) { seconds = String(e); }
      out.push({
        songId: r.songId, label: r.label, type: r.blob.type, size: r.blob.size, data: btoa(binary),
        duration: r.duration, seconds,
      });
    }
    done(out);
  };
};`;

/** One entry of what STORED_NOTES answers. */
export interface StoredNote {
  songId: string;
  label: string;
  type: string;
  size: number;
  data: string;
  duration: number;
  seconds: number | string | null;
}
