// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { defaultPreferences, type Preferences } from '../../prefs';
import { render, type Rendered } from '../../shell/toasts/renderForTest';
import { buildLineInfos, findSections } from '../sections';
import { buildOverlayDecorations, type OverlayContext } from './decorations';
import { EditorOverlay, type EditorOverlayProps } from './EditorOverlay';
import { isSpan, renderOverlaySegments } from './segments';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const allMarks = (): Preferences['editor'] => ({
  ...defaultPreferences().editor,
  sectionColorCoding: true,
  focusMode: true,
  rhymeHighlighting: true,
  syllableStressHighlighting: true,
  matchingWordHighlight: true,
  showWhitespace: true,
  showLineEndings: true,
});

const TEXT = '[Chorus 2]\nmy heart  <b>apart</b>\n\tlove, love\n\n[Hook]\nfar apart\n[Verse]\nend';
const context: OverlayContext = {
  selectedWord: 'love',
  cursorLine: 1,
  rhymeGroups: new Map([
    ['heart', { suffixKey: 'AA R T', color: '#11223340', words: ['heart', 'apart'] }],
    ['apart', { suffixKey: 'AA R T', color: '#11223340', words: ['heart', 'apart'] }],
  ]),
  stressPatterns: new Map([
    ['love', '1'],
    ['apart', '0-1'],
  ]),
};

function props(text: string, editor: Preferences['editor'], patch: Partial<EditorOverlayProps> = {}) {
  return {
    text,
    scrollTop: 0,
    scrollLeft: 0,
    editor,
    appearance: defaultPreferences().appearance,
    cssVars: {},
    gutterWidth: 0,
    scrollbarWidth: 0,
    ...context,
    ...patch,
  } satisfies EditorOverlayProps;
}

/** Each character's classes as drawn, line feeds left out; and the markers drawn. */
function drawn(root: HTMLElement) {
  const classes: string[] = [];
  const markers: string[] = [];
  for (const line of root.querySelectorAll('.overlay-line')) {
    for (const node of line.childNodes) {
      if (node instanceof HTMLElement && node.tagName === 'BR') continue;
      const name = node instanceof HTMLElement ? node.className : '';
      if (node instanceof HTMLElement && node.dataset.marker !== undefined) markers.push(node.dataset.marker);
      for (const _ of node.textContent ?? '') classes.push(name);
    }
  }
  return { classes, markers };
}

/** The same from the whole-text functions. */
function expected(text: string, editor: Preferences['editor']) {
  const marks = buildOverlayDecorations(
    text,
    buildLineInfos(text, editor),
    findSections(text, editor),
    { editor },
    context,
  );
  const classes: string[] = [];
  const markers: string[] = [];
  for (const segment of renderOverlaySegments(text, marks)) {
    if (isSpan(segment) && segment.replacement !== undefined)
      markers.push(segment.replacement.replace('\n', ''));
    for (const char of segment.text)
      if (char !== '\n') classes.push(isSpan(segment) ? segment.className : '');
  }
  return { classes, markers };
}

test('line by line, the overlay draws what the whole-text marks say, as text', () => {
  view = render(<EditorOverlay {...props(TEXT, allMarks())} />);
  const root = view.container.querySelector<HTMLElement>('.editor-overlay')!;
  expect(root.getAttribute('aria-hidden')).toBe('true');
  expect(drawn(root)).toEqual(expected(TEXT, allMarks()));
  // Angle brackets are text, never markup; each marker span keeps its own character.
  expect(root.querySelector('b')).toBeNull();
  expect(root.textContent).toBe(TEXT.replaceAll('\n', ''));
  expect(root.querySelectorAll('.overlay-line')).toHaveLength(TEXT.split('\n').length);
  expect(root.querySelector('.rhyme-hl')?.getAttribute('style')).toContain('#9D4EDD40');
});

test('after an edit and a caret move it still draws what the marks say; lines not touched keep their blocks', () => {
  view = render(<EditorOverlay {...props(TEXT, allMarks())} />);
  const root = () => view!.container.querySelector<HTMLElement>('.editor-overlay')!;
  const before = [...root().querySelectorAll('.overlay-line')];
  const edited = TEXT.replace('far apart', 'far apart love');
  view.rerender(<EditorOverlay {...props(edited, allMarks())} />);
  expect(drawn(root())).toEqual(expected(edited, allMarks()));
  const after = [...root().querySelectorAll('.overlay-line')];
  expect(after[1]!.firstChild).toBe(before[1]!.firstChild);

  const moved = { ...context, cursorLine: 5 };
  view.rerender(<EditorOverlay {...props(edited, allMarks(), moved)} />);
  const marks = buildOverlayDecorations(
    edited,
    buildLineInfos(edited, allMarks()),
    findSections(edited, allMarks()),
    { editor: allMarks() },
    moved,
  );
  expect(root().querySelectorAll('.focus-dim').length).toBe(
    renderOverlaySegments(edited, marks).filter((s) => isSpan(s) && s.className.includes('focus-dim')).length,
  );
});

test('padding: 24 px, the gutter on the left, the scroll bar on the right, one more line at the bottom', () => {
  const appearance = { ...defaultPreferences().appearance, editorFontSize: 20, lineHeight: 1.5 };
  view = render(
    <EditorOverlay {...props('a', allMarks(), { appearance, gutterWidth: 52, scrollbarWidth: 15 })} />,
  );
  const style = view.container.querySelector<HTMLElement>('.editor-overlay')!.style;
  expect([style.paddingTop, style.paddingLeft, style.paddingRight, style.paddingBottom]).toEqual([
    '24px',
    '76px',
    '39px',
    '54px',
  ]);
});

test('scrolled in step with the text area', () => {
  const long = Array.from({ length: 200 }, (_, i) => `line ${i}`).join('\n');
  view = render(<EditorOverlay {...props(long, allMarks(), { scrollTop: 120, scrollLeft: 7 })} />);
  const root = view.container.querySelector<HTMLElement>('.editor-overlay')!;
  expect([root.scrollTop, root.scrollLeft]).toEqual([120, 7]);
});
