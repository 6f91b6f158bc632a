// @vitest-environment happy-dom
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, test } from 'vitest';

import { DictationPreview, commandGlyph } from './DictationPreview';
import type { VoiceCommandMatch } from './dictation-text';
import type { VadDataEvent, VadDiagnosticDataEvent } from './native-transcriber';
import { VadDebugOverlay } from './VadDebugOverlay';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLDivElement;

function render(node: ReactNode) {
  host = document.createElement('div');
  document.body.append(host);
  root ??= createRoot(host);
  act(() => root!.render(node));
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function editorTextarea(value = '') {
  const textarea = document.createElement('textarea');
  textarea.style.padding = '24px';
  textarea.style.lineHeight = '20px';
  textarea.value = value;
  document.body.append(textarea);
  return textarea;
}

const command = (trigger: string, replacement: string, startIndex = 0): VoiceCommandMatch => ({
  trigger,
  replacement,
  startIndex,
  endIndex: startIndex + trigger.length,
});

describe('DictationPreview', () => {
  test('partial text sits one line and 4 px under the caret, and no mirror is left behind', () => {
    const textarea = editorTextarea();
    render(<DictationPreview text="and so my" textarea={textarea} cursorPosition={0} visible />);
    const preview = document.querySelector<HTMLElement>('.dictation-preview')!;
    expect(preview.textContent).toBe('and so my');
    expect(preview.classList.contains('dictation-preview--flash')).toBe(false);
    expect(preview.style.top).toBe('48px');
    expect(preview.style.left).toBe('24px');
    expect(document.body.children).toHaveLength(2);
  });

  test.each([
    ['not visible', { visible: false, text: 'hi' }],
    ['no text area', { visible: true, text: 'hi', textarea: null }],
    ['neither text nor commands', { visible: true, text: '' }],
  ])('nothing shows when %s', (_what, props) => {
    const textarea = editorTextarea();
    render(<DictationPreview textarea={textarea} cursorPosition={0} {...props} />);
    expect(document.querySelector('.dictation-preview')).toBeNull();
  });

  test('without text the commands flash as glyphs, restarting for a new set', () => {
    const textarea = editorTextarea('hello');
    const first = [command('comma', ','), command('new line', '\n', 6)];
    render(<DictationPreview text="" textarea={textarea} cursorPosition={5} visible commands={first} />);
    const flash = document.querySelector('.dictation-preview--flash')!;
    expect([...flash.querySelectorAll('.dictation-preview__glyph')].map((g) => g.textContent)).toEqual([
      ',',
      '\u21B5',
    ]);

    render(<DictationPreview text="" textarea={textarea} cursorPosition={5} visible commands={first} />);
    expect(document.querySelector('.dictation-preview--flash')).toBe(flash);
    render(
      <DictationPreview
        text=""
        textarea={textarea}
        cursorPosition={5}
        visible
        commands={[command('scratch that', '')]}
      />,
    );
    expect(document.querySelector('.dictation-preview--flash')).not.toBe(flash);
  });

  test.each([
    [command('new line', '\n'), '\u21B5'],
    [command('new paragraph', '\n\n'), '\u00B6'],
    [command('em dash', '\u2014'), '\u2014'],
    [command('Scratch That', ''), '\u2715'],
    [command('backspace', ''), '\u232B'],
    [command('delete that', ''), '\u232B'],
    [command('mystery', ''), 'mystery'],
  ])('%o flashes as %s', (match, glyph) => {
    expect(commandGlyph(match)).toBe(glyph);
  });
});

describe('VadDebugOverlay', () => {
  const diagnostic = (pSpeech: number | null, state: string): VadDiagnosticDataEvent => ({
    kind: 'vadDiagnostic',
    pSpeech,
    state,
    vadEngine: 'silero',
    timestamp: 1765838400120,
  });
  const boundary = (type: string): VadDataEvent => ({
    kind: 'vad',
    type,
    timestamp: 1765838400431,
    confidence: 1,
    vadEngine: 'silero',
  });

  test('hidden unless visible', () => {
    render(
      <VadDebugOverlay visible={false} diagnostic={diagnostic(0.5, 'speaking')} recentBoundaries={[]} />,
    );
    expect(document.querySelector('.vad-overlay')).toBeNull();
  });

  test.each([
    [diagnostic(0.934, 'speaking'), '93.4%', '0.93', 'speaking', 'speaking', true],
    [diagnostic(0.4, 'speaking_maybe'), '40%', '0.40', 'maybe', 'speaking_maybe', true],
    [diagnostic(1.7, 'trailing_silence'), '100%', '1.70', 'trailing', 'trailing_silence', false],
    [diagnostic(null, 'recovering'), '0%', '0.00', 'recovering', 'recovering', false],
    [null, '0%', '0.00', '\u2014', 'idle', false],
  ])('diagnostic %o: bar %s, value %s, label %s', (d, width, value, label, state, active) => {
    render(<VadDebugOverlay visible diagnostic={d} recentBoundaries={[]} />);
    const overlay = document.querySelector('.vad-overlay')!;
    expect(overlay.getAttribute('aria-hidden')).toBe('true');
    const bar = overlay.querySelector<HTMLElement>('.vad-overlay-bar')!;
    expect(bar.style.width).toBe(width);
    expect(bar.classList.contains('vad-overlay-bar--active')).toBe(active);
    expect(overlay.querySelector('.vad-overlay-value')!.textContent).toBe(value);
    const stateEl = overlay.querySelector('[data-state]')!;
    expect(stateEl.textContent).toBe(label);
    expect(stateEl.getAttribute('data-state')).toBe(state);
    expect(overlay.textContent).toContain('(none yet)');
  });

  test('boundaries show newest first as marks with their type and time', () => {
    render(
      <VadDebugOverlay
        visible
        diagnostic={diagnostic(0.1, 'idle')}
        recentBoundaries={[boundary('speech_end'), boundary('speech_start'), boundary('other')]}
      />,
    );
    const marks = [...document.querySelectorAll('.vad-overlay-boundary')];
    expect(marks.map((m) => m.textContent)).toEqual(['\u25A0', '\u25B6', '\u00B7']);
    expect(marks[0]!.classList.contains('vad-overlay-boundary--speech_end')).toBe(true);
    expect(marks[1]!.getAttribute('title')).toMatch(/^speech_start @ /);
    expect(document.querySelector('.vad-overlay')!.textContent).not.toContain('(none yet)');
  });
});
