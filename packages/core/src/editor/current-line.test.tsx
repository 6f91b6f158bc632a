// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { Editor } from './Editor';
import { lineOf } from './editor-text';
import { typewriterScrollTop } from './current-line';

// The page's layout is not computed here (the browser tests measure it): lines are 20 px high below 16 px.
vi.mock('./line-mirror', () => ({
  LineMirror: class {
    caretLine(area: HTMLTextAreaElement, position: number) {
      return { top: 16 + 20 * lineOf(area.value, position) - area.scrollTop, height: 20 };
    }
    dispose() {}
  },
}));

let view: Rendered | null = null;
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

const LINES = Array.from({ length: 12 }, (_, i) => `line ${i}`).join('\n');

function mount(prefs: (p: Preferences['editor']) => void = () => {}) {
  const preferences = defaultPreferences();
  prefs(preferences.editor);
  view = render(
    <HostBridgeProvider bridge={new FakeHostBridge()}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <Editor song={{ id: 's1', title: 'Song', lyrics: LINES }} onSave={() => Promise.resolve()} />
      </PreferencesProvider>
    </HostBridgeProvider>,
  );
  const area = view.container.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
  Object.defineProperty(area, 'clientHeight', { value: 100, configurable: true });
  return area;
}
const bar = () => view!.container.querySelector<HTMLElement>('.current-line-highlight');
/** The caret moved by a key, as the text area reports it. */
function moveCaret(area: HTMLTextAreaElement, at: number) {
  act(() => {
    area.setSelectionRange(at, at);
    area.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowDown', bubbles: true }));
  });
  nextFrame();
}
/** The bar is drawn after the frame that showed the change. */
const nextFrame = () => act(() => vi.advanceTimersByTime(50));
const startOfLine = (n: number) => LINES.split('\n').slice(0, n).join('\n').length + (n > 0 ? 1 : 0);

describe('the current-line bar', () => {
  test('follows the caret line and a scroll of the text', () => {
    const area = mount();
    moveCaret(area, startOfLine(3));
    expect(bar()!.style.transform).toBe('translateY(76px)');
    expect(bar()!.style.height).toBe('20px');
    expect(bar()!.style.left).toBe('0px');
    act(() => {
      area.scrollTop = 30;
      area.dispatchEvent(new Event('scroll'));
    });
    nextFrame();
    expect(bar()!.style.transform).toBe('translateY(46px)');
  });

  test('starts at the gutter with line numbers, and is absent when switched off', () => {
    mount((p) => void (p.showLineNumbers = true));
    expect(bar()!.style.left).toBe('52px');
    view!.unmount();
    mount((p) => void (p.currentLineHighlight = false));
    expect(bar()).toBeNull();
  });
});

describe('typewriter mode', () => {
  test.each([
    [0, 0, 100, 0],
    [16, 0, 100, 0],
    [216, 0, 100, 166],
    [50, 120, 100, 120],
  ])('caret top %i, scrolled %i, view %i px high: scrolls to %i', (top, scrolled, height, expected) => {
    expect(typewriterScrollTop(top, scrolled, height)).toBe(expected);
  });

  test('keeps the caret line in the middle as the caret moves; a manual scroll is left alone', () => {
    const area = mount((p) => void (p.typewriterMode = true));
    moveCaret(area, startOfLine(10));
    expect(area.scrollTop).toBe(166);
    expect(bar()!.style.transform).toBe('translateY(50px)');
    act(() => {
      area.scrollTop = 0;
      area.dispatchEvent(new Event('scroll'));
    });
    nextFrame();
    expect(area.scrollTop).toBe(0);
    moveCaret(area, startOfLine(1));
    expect(area.scrollTop).toBe(0);
  });

  test('is off by default', () => {
    const area = mount();
    moveCaret(area, startOfLine(10));
    expect(area.scrollTop).toBe(0);
  });
});
