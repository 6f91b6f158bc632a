// The editor's mark layer and gutter in Debian's chromium: the marks must sit exactly on the text area's own text,
// through tabs, markers, a line that fills the width and a wrapped line, and the gutter rows level with the lines.
import type { BrowserContext, Page } from 'playwright-core';
import { PNG } from 'pngjs';
import type { TestUser } from '@versari/service/testing.ts';
import { expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

const ALL_MARKS = {
  sectionColorCoding: true,
  focusMode: true,
  matchingWordHighlight: true,
  showWhitespace: true,
  showLineEndings: true,
  showLineNumbers: true,
  showStructureLabels: true,
  wordWrap: true,
  rhymeHighlighting: true,
  rhymeHighlightColor: '',
  syllableStressHighlighting: true,
} as const;

async function openEditor(
  context: BrowserContext,
  user: TestUser,
  lyrics: string,
  editor: Record<string, unknown>,
): Promise<Page> {
  const page = await suite.open(context);
  await page.addStyleTag({
    content:
      '.harness-editor { width: 640px; height: 480px; } .harness-editor [data-song-id] { height: 100%; }',
  });
  await page.evaluate(
    async ({ token, accountId, lyrics, editor }) => {
      const { api, storage } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      window.harness.mountEditor(account, { create: { title: 'Marks', lyrics } }, { editor });
    },
    { token: user.token, accountId: user.id, lyrics, editor },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  await page.locator('.editor-overlay').waitFor();
  return page;
}

/** Two frames and a task: the layers measured after a change have been drawn. */
const settled = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<void>((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 20))),
      ),
  );

/** For each span of the class, in order, its first box and the caret's box at the offset it should start at. */
function spanPlaces(page: Page, selector: string, offsets: number[]) {
  return page.evaluate(
    ({ selector, offsets }) => {
      const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
      const box = area.getBoundingClientRect();
      const spans = [...document.querySelectorAll<HTMLElement>(selector)];
      return spans.map((span, i) => {
        const rect = span.getClientRects()[0]!;
        const caret = window.harness.caret.getCaretCoordinates(area, offsets[i] ?? 0);
        return {
          text: span.textContent,
          span: { top: rect.top - box.top, left: rect.left - box.left },
          caret: { top: caret.top, left: caret.left },
        };
      });
    },
    { selector, offsets },
  );
}

const offsetsOf = (text: string, word: RegExp) => [...text.matchAll(word)].map((m) => m.index);

test('marks sit on the text: tabs, markers, a full line and a wrapped one; the gutter is level', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  // The full line is measured below and made to fill the width exactly, so that its "¶" has no room left.
  const head = '[Chorus 2]\n\tlove\tand  love\n';
  const wrapped = 'a long line that wraps around the edge of the text area, with love near its end, love';
  const draft = `${head}FULL\n${wrapped}\n[Hook]\nlast love above`;
  const page = await openEditor(context, user, draft, ALL_MARKS);
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });

  // As many "x" as fit on one line of the text area's content box.
  const fill = await area.evaluate((element) => {
    const style = getComputedStyle(element);
    const width = element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const probe = document.createElement('span');
    probe.style.font = style.font;
    probe.style.letterSpacing = style.letterSpacing;
    probe.textContent = 'x';
    document.body.append(probe);
    const one = probe.getBoundingClientRect().width;
    probe.remove();
    return 'x'.repeat(Math.floor(width / one));
  });
  const text = draft.replace('FULL', fill);
  await area.fill(text);
  const at = text.indexOf('love');
  await area.evaluate((element: HTMLTextAreaElement, at) => {
    element.focus();
    element.setSelectionRange(at, at);
  }, at);
  for (let i = 0; i < 4; i += 1) await page.keyboard.press('Shift+ArrowRight');
  await page.locator('.editor-overlay .match-hl').first().waitFor();
  await settled(page);

  const loves = offsetsOf(text, /\blove\b/gi);
  const places = await spanPlaces(page, '.editor-overlay .match-hl', loves);
  expect(places.map((p) => p.text)).toEqual(loves.map(() => 'love'));
  for (const place of places) {
    expect(Math.abs(place.span.left - place.caret.left), JSON.stringify(place)).toBeLessThanOrEqual(1);
    expect(Math.abs(place.span.top - place.caret.top), JSON.stringify(place)).toBeLessThanOrEqual(1);
  }
  // The line ends that rhyme (love twice, above), in one colour from the service, and the stressed words.
  await page.locator('.editor-overlay .rhyme-hl').nth(1).waitFor();
  const rhymes = await spanPlaces(page, '.editor-overlay .rhyme-hl', [
    text.indexOf('love\n'),
    text.indexOf(wrapped) + wrapped.length - 'love'.length,
    text.lastIndexOf('above'),
  ]);
  expect(rhymes.map((p) => p.text)).toEqual(['love', 'love', 'above']);
  const stressed = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.editor-overlay .stress-primary')].map((s) => s.textContent),
  );
  expect(stressed).toContain('love');
  expect(stressed).not.toContain('and');
  const colours = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.editor-overlay .rhyme-hl')].map((s) => s.style.background),
  );
  expect(new Set(colours).size).toBe(1);
  expect(colours[0]).toMatch(/^rgba\(/);
  for (const place of rhymes) {
    expect(Math.abs(place.span.left - place.caret.left), JSON.stringify(place)).toBeLessThanOrEqual(1);
    expect(Math.abs(place.span.top - place.caret.top), JSON.stringify(place)).toBeLessThanOrEqual(1);
  }

  // The line after the full one is still its own line: the "¶" did not wrap onto a row of its own.
  const afterFull = await spanPlaces(page, '.editor-overlay .overlay-line:nth-child(4)', [
    text.indexOf(wrapped),
  ]);
  // (The caret's box is the glyph's, a little below the line block's top, so the same row is within half a line.)
  expect(Math.abs(afterFull[0]!.span.top - afterFull[0]!.caret.top)).toBeLessThan(10);

  const layout = await page.evaluate(() => {
    const rows = [...document.querySelectorAll<HTMLElement>('.gutter-row')];
    const lines = [...document.querySelectorAll<HTMLElement>('.overlay-line')];
    const gutter = document.querySelector<HTMLElement>('.line-number-gutter')!.getBoundingClientRect();
    const bar = document.querySelector<HTMLElement>('.current-line-highlight')!.getBoundingClientRect();
    const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
    const style = getComputedStyle(area);
    return {
      rows: rows.map((row) => ({ text: row.textContent, top: row.getBoundingClientRect().top })),
      lineTops: lines.map((line) => line.getBoundingClientRect().top),
      wrappedHeight: lines[3]!.getBoundingClientRect().height,
      lineHeight: parseFloat(style.lineHeight),
      gutterRight: gutter.right,
      barLeft: bar.left,
      color: style.color,
      caretColor: style.caretColor,
      paddingLeft: style.paddingLeft,
    };
  });
  expect(layout.rows.map((row) => row.text)).toEqual(['C2', '2', '3', '4', '?', '6']);
  // Every row level with its line, also those after the wrapped line.
  layout.rows.forEach((row, i) => expect(Math.abs(row.top - layout.lineTops[i]!)).toBeLessThanOrEqual(1));
  expect(layout.wrappedHeight).toBeGreaterThan(layout.lineHeight * 1.5);
  expect(layout.barLeft).toBeCloseTo(layout.gutterRight, 0);
  expect(layout.paddingLeft).toBe('76px');
  // The text area's own text is transparent; its caret is not.
  expect(layout.color).toBe('rgba(0, 0, 0, 0)');
  expect(layout.caretColor).toBe('rgb(255, 255, 255)');

  // Typing that makes a line wrap: its row grows with it, and the rows below stay level.
  await area.evaluate((element: HTMLTextAreaElement) => {
    const end = element.value.indexOf('\n', element.value.indexOf('[Hook]'));
    element.focus();
    element.setSelectionRange(end, end);
  });
  await page.keyboard.type(' and on'.repeat(12));
  await expect
    .poll(
      () =>
        page.evaluate(() => {
          const rows = [...document.querySelectorAll<HTMLElement>('.gutter-row')];
          const lines = [...document.querySelectorAll<HTMLElement>('.overlay-line')];
          return (
            rows.every(
              (row, i) =>
                Math.abs(row.getBoundingClientRect().top - lines[i]!.getBoundingClientRect().top) <= 1,
            ) && lines[4]!.getBoundingClientRect().height > 40
          );
        }),
      { timeout: 10_000 },
    )
    .toBe(true);

  // Scrolled: the overlay and the gutter follow the text area.
  await page.evaluate(() => {
    const wrapper = document.querySelector<HTMLElement>('.harness-editor')!;
    wrapper.style.height = '220px';
  });
  await settled(page);
  await area.evaluate((element) => element.scrollTo({ top: 60, behavior: 'instant' }));
  await settled(page);
  const scrolled = await spanPlaces(page, '.editor-overlay .match-hl', loves);
  for (const place of scrolled)
    expect(Math.abs(place.span.top - place.caret.top), JSON.stringify(place)).toBeLessThanOrEqual(1);
  const rowsAfter = await page.evaluate(() => {
    const rows = [...document.querySelectorAll<HTMLElement>('.gutter-row')];
    const lines = [...document.querySelectorAll<HTMLElement>('.overlay-line')];
    return rows.map((row, i) => row.getBoundingClientRect().top - lines[i]!.getBoundingClientRect().top);
  });
  for (const delta of rowsAfter) expect(Math.abs(delta)).toBeLessThanOrEqual(1);
  await context.close();
});

test('a long song scrolled far down: marks and gutter rows still sit on their lines past wrapped ones', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const long = 'a line long enough to wrap at least once in the text area of this size, with words';
  const lines = Array.from({ length: 400 }, (_, i) => (i % 7 === 3 ? long : `line ${i} love`));
  const text = lines.join('\n');
  const page = await openEditor(context, user, text, ALL_MARKS);
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  const at = text.indexOf('love');
  await area.evaluate((element: HTMLTextAreaElement, at) => {
    element.focus();
    element.setSelectionRange(at, at);
  }, at);
  for (let i = 0; i < 4; i += 1) await page.keyboard.press('Shift+ArrowRight');
  await area.evaluate((element) => element.scrollTo({ top: element.scrollHeight / 2, behavior: 'instant' }));
  await settled(page);
  await settled(page);

  const seen = await page.evaluate(() => {
    const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
    const box = area.getBoundingClientRect();
    const inView = (rect: DOMRect) => rect.bottom > box.top && rect.top < box.bottom;
    const spans = [...document.querySelectorAll<HTMLElement>('.editor-overlay .match-hl')]
      .map((span) => ({ span, rect: span.getClientRects()[0]! }))
      .filter(({ rect }) => inView(rect));
    const rows = [...document.querySelectorAll<HTMLElement>('.gutter-row')]
      .map((row) => ({ n: Number(row.textContent), top: row.getBoundingClientRect().top }))
      .filter((row) => row.top > box.top && row.top < box.bottom);
    return {
      scrollTop: area.scrollTop,
      lines: document.querySelectorAll('.editor-overlay .overlay-line').length,
      spans: spans.map(({ span, rect }) => {
        const line = Number(span.parentElement!.textContent!.split(' ')[1]);
        const offset =
          area.value.split('\n').slice(0, line).join('\n').length +
          1 +
          span.parentElement!.textContent!.indexOf('love');
        const caret = window.harness.caret.getCaretCoordinates(area, offset);
        return {
          line,
          top: rect.top - box.top,
          caretTop: caret.top,
          left: rect.left - box.left,
          caretLeft: caret.left,
        };
      }),
      rows: rows.map((row) => {
        const offset =
          area.value
            .split('\n')
            .slice(0, row.n - 1)
            .join('\n').length + 1;
        return {
          n: row.n,
          top: row.top - box.top,
          caretTop: window.harness.caret.getCaretCoordinates(area, offset).top,
        };
      }),
    };
  });
  expect(seen.scrollTop).toBeGreaterThan(1000);
  // Only the lines near the view are drawn.
  expect(seen.lines).toBeLessThan(200);
  expect(seen.spans.length).toBeGreaterThan(5);
  for (const span of seen.spans) {
    expect(Math.abs(span.top - span.caretTop), JSON.stringify(span)).toBeLessThanOrEqual(1);
    expect(Math.abs(span.left - span.caretLeft), JSON.stringify(span)).toBeLessThanOrEqual(1);
  }
  expect(seen.rows.length).toBeGreaterThan(5);
  // A row's top is its line's top; the caret's box sits a little below it, inside the line.
  for (const row of seen.rows) {
    expect(row.caretTop - row.top, JSON.stringify(row)).toBeGreaterThanOrEqual(-1);
    expect(row.caretTop - row.top, JSON.stringify(row)).toBeLessThan(10);
  }
  await context.close();
});

test('a change of font size re-measures the gutter: rows stay level and a mark at 40 px is not cut off', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await suite.open(context);
  await page.addStyleTag({
    content:
      '.harness-editor { width: 900px; height: 640px; } .harness-editor [data-song-id] { height: 100%; }',
  });
  // A wrapped line above a later section, so that stale row heights put the mark on the wrong line.
  const lyrics = [
    '[Verse]',
    'a line long enough to wrap at every size in this narrow box, and longer still, on and on and on',
    ...Array.from({ length: 7 }, (_, i) => `line ${i + 3}`),
    '[Verse 2]',
    'the last line',
  ].join('\n');
  await page.evaluate(
    async ({ token, accountId, lyrics, editor }) => {
      const { api, storage } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      const mounted = window.harness.mountEditor(account, { create: { title: 'Sizes', lyrics } }, { editor });
      (window as unknown as { mounted: typeof mounted }).mounted = mounted;
    },
    { token: user.token, accountId: user.id, lyrics, editor: ALL_MARKS },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  await page.locator('.editor-overlay').waitFor();
  await settled(page);

  const level = () =>
    page.evaluate(() => {
      const rows = [...document.querySelectorAll<HTMLElement>('.gutter-row')];
      const lines = [...document.querySelectorAll<HTMLElement>('.overlay-line')];
      return {
        offsets: rows.map((row, i) =>
          Math.round(row.getBoundingClientRect().top - lines[i]!.getBoundingClientRect().top),
        ),
        clipped: rows.filter((row) => row.scrollWidth > row.clientWidth).map((row) => row.textContent),
        mark: rows[9]?.textContent,
      };
    });
  expect(await level()).toMatchObject({ clipped: [], mark: 'V2' });
  for (const size of [40, 12]) {
    await page.evaluate(
      (editorFontSize) =>
        (
          window as unknown as {
            mounted: { setPreferences(p: { appearance: { editorFontSize: number } }): void };
          }
        ).mounted.setPreferences({ appearance: { editorFontSize } }),
      size,
    );
    // No keystroke: the change of size alone must bring the gutter level again.
    await expect
      .poll(
        async () => {
          const now = await level();
          return now.offsets.every((offset) => Math.abs(offset) <= 1) && now.clipped.length === 0;
        },
        { timeout: 10_000 },
      )
      .toBe(true)
      .catch(async (error: unknown) => {
        throw new Error(`${String(error)} at ${size} px: ${JSON.stringify(await level())}`);
      });
    expect((await level()).mark, `at ${size} px`).toBe('V2');
  }
  await context.close();
}, 180_000);

test('a keystroke draws its text in the overlay at once; the statistics follow it, none left out', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const draft = ['[Verse 1]', 'love me', 'love me tender', '', '[Chorus]', 'say love'].join('\n');
  const page = await openEditor(context, user, draft, {
    ...ALL_MARKS,
    showWordCount: true,
    showCharacterCount: true,
  });
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await settled(page);
  const countOf = (meta: string, unit: string) => Number(new RegExp(`(\\d+) ${unit}`).exec(meta)?.[1]);
  const meta = (await page.locator('.song-meta').textContent()) ?? '';
  const before = { words: countOf(meta, 'words'), chars: countOf(meta, 'chars') };
  expect(before.chars).toBe(draft.length);

  // Read while the key's input event is still being handled, after the editor's own handler (React's, on the
  // root) and the render it ran: the text area and the overlay that draws its text hold the key (a key the overlay
  // drew a frame later would show late); the status line's counts do not yet.
  const during = page.evaluate(
    () =>
      new Promise<{ value: string; meta: string; overlay: string }>((resolve) =>
        window.addEventListener(
          'input',
          () =>
            resolve({
              value: document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!.value,
              meta: document.querySelector('.song-meta')!.textContent ?? '',
              overlay: document.querySelector('.editor-overlay')!.textContent ?? '',
            }),
          { once: true },
        ),
      ),
  );
  await area.evaluate((element: HTMLTextAreaElement) => {
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
  });
  await page.keyboard.press('s');
  const seen = await during;
  expect(seen.value).toBe(`${draft}s`);
  expect(countOf(seen.meta, 'chars')).toBe(before.chars);
  expect(seen.overlay).toBe(`${draft}s`.replaceAll('\n', ''));

  // Keys faster than the counts: each change reaches them and the layers, the last one included.
  await page.keyboard.press('Enter');
  await page.keyboard.type('and tender love too');
  const typed = `${draft}s\nand tender love too`;
  await expect.poll(() => area.inputValue()).toBe(typed);
  await expect
    .poll(() =>
      page
        .evaluate(() => ({
          words: document.querySelector('.song-meta')!.textContent ?? '',
          overlay: [...document.querySelectorAll('.editor-overlay .overlay-line')].map(
            (line) => line.textContent,
          ),
          rows: document.querySelectorAll('.gutter-row').length,
        }))
        .then((now) => ({ ...now, words: countOf(now.words, 'words') })),
    )
    .toEqual({
      words: before.words + 4,
      overlay: typed.split('\n'),
      rows: 7,
    });
  await context.close();
});

/** The text area's box as a screenshot, and per row band of ink: its top and bottom row and its first inked column. */
async function inkBands(page: Page) {
  const area = page.locator('.lyrics-textarea');
  const box = (await area.boundingBox())!;
  const shot = PNG.sync.read(await page.screenshot({ clip: box }));
  const { width, height, data } = shot;
  const at = (x: number, y: number) => (y * width + x) * 4;
  // The background is what the top left corner, inside the padding, shows.
  const bg = [data[at(2, 2)]!, data[at(2, 2) + 1]!, data[at(2, 2) + 2]!];
  const inked = (x: number, y: number) => {
    const i = at(x, y);
    return Math.abs(data[i]! - bg[0]!) + Math.abs(data[i + 1]! - bg[1]!) + Math.abs(data[i + 2]! - bg[2]!) > 90;
  };
  const bands: { top: number; bottom: number; left: number }[] = [];
  let open: { top: number; bottom: number; left: number } | null = null;
  for (let y = 0; y < height; y += 1) {
    let left = -1;
    for (let x = 0; x < width && left < 0; x += 1) if (inked(x, y)) left = x;
    if (left < 0) {
      if (open) bands.push(open);
      open = null;
    } else if (open) {
      open.bottom = y;
      open.left = Math.min(open.left, left);
    } else open = { top: y, bottom: y, left };
  }
  if (open) bands.push(open);
  return bands;
}

test('the glyphs the overlay draws lie exactly on the text area’s own, at the top and far down a long song', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  // Letters without ascenders or descenders: each line's band of ink runs from its x-height to its baseline.
  const lines = Array.from({ length: 400 }, (_, i) => (i % 5 === 2 ? 'once more, no' : 'ever so near'));
  for (const wordWrap of [true, false]) {
    // Only the matching-word mark, with nothing selected: the overlay draws the text and no mark over it.
    const page = await openEditor(context, user, lines.join('\n'), { matchingWordHighlight: true, wordWrap });
    // No caret, and the text area's own text shown only when asked, for the second picture.
    await page.addStyleTag({ content: '.lyrics-textarea { caret-color: transparent !important; }' });
    await settled(page);
    for (const where of ['top', 'far down']) {
      if (where === 'far down') {
        await page.locator('.lyrics-textarea').evaluate((element) =>
          element.scrollTo({ top: Math.round(element.scrollHeight * 0.7), behavior: 'instant' }),
        );
        await settled(page);
        await settled(page);
      }
      const drawn = await inkBands(page);
      const own = await page.addStyleTag({
        content:
          '.editor-overlay { visibility: hidden !important; } ' +
          '.lyrics-textarea.overlay-drawn { color: var(--text-primary, #e0e0e0) !important; }',
      });
      await settled(page);
      const typed = await inkBands(page);
      await own.evaluate((element) => (element as Element).remove());
      await settled(page);
      const what = `wrap ${wordWrap}, ${where}`;
      expect(typed.length, what).toBeGreaterThan(10);
      expect(drawn.length, what).toBe(typed.length);
      drawn.forEach((band, i) => {
        const mine = typed[i]!;
        const detail = `${what}, band ${i}: overlay ${JSON.stringify(band)}, text area ${JSON.stringify(mine)}`;
        expect(Math.abs(band.bottom - mine.bottom), detail).toBeLessThanOrEqual(0);
        expect(Math.abs(band.top - mine.top), detail).toBeLessThanOrEqual(0);
        expect(Math.abs(band.left - mine.left), detail).toBeLessThanOrEqual(1);
      });
    }
    await page.close();
  }
  await context.close();
}, 180_000);
