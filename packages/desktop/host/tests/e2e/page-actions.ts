// What the host tests do on the page as a user would: sign in, find a control by its text.
import type { TestUser } from '@versari/service/testing.ts';

import { waitFor, type Element, type Session } from './webdriver';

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
