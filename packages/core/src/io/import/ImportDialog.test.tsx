// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
/// <reference types="node" />
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../../api';
import type { ImportMode } from '../../editor/editor-text';
import { PreferencesProvider, defaultPreferences } from '../../prefs';
import { render, type Rendered } from '../../shell/toasts/renderForTest';
import { ImportDialog, type ImportFileFunction } from './ImportDialog';
import type { ImportResult } from './import-result';

// A real 1 × 1 PNG.
const PNG_BYTES = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);
const png = (name = 'scan.png', type = 'image/png') => new File([PNG_BYTES as BlobPart], name, { type });
const ocr = (confidence: number, text = 'on the device'): ImportResult => ({
  text,
  warnings: [],
  method: 'image-ocr',
  confidence,
});

let endpoint: FakeAiEndpoint;
let service: TestService;
let user: TestUser;
let view: Rendered | null = null;

beforeAll(async () => {
  endpoint = await startFakeAiEndpoint({ kind: 'content', content: 'from the AI' });
  service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
  user = await service.createUser();
}, 60_000);
afterAll(async () => {
  await service?.stop();
  await endpoint?.stop();
});
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
});

const wait = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
async function until(check: () => boolean, what: string) {
  const deadline = Date.now() + 30_000;
  while (!check() && Date.now() < deadline) await wait(10);
  if (!check()) throw new Error(`never: ${what} (screen: ${document.body.textContent})`);
}
const q = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find(
    (b) => b.textContent === name || b.getAttribute('aria-label') === name,
  );
const click = (el: Element | null | undefined) => act(() => (el as HTMLElement).click());
const textArea = () => q<HTMLTextAreaElement>('.import-preview-text')!;
function type(value: string) {
  act(() => {
    const el = textArea();
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
function choose(file: File) {
  const input = q<HTMLInputElement>('.import-drop input[type=file]')!;
  act(() => {
    Object.defineProperty(input, 'files', { configurable: true, value: [file] });
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
}
function drag(kind: 'dragenter' | 'dragleave' | 'drop', target: Element, files: File[] = []) {
  act(() => {
    const event = new Event(kind, { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', { value: { files, types: ['Files'] } });
    target.dispatchEvent(event);
  });
}

interface Shown {
  onImport: ReturnType<typeof vi.fn<(text: string, mode: ImportMode) => void>>;
  onClose: ReturnType<typeof vi.fn<() => void>>;
  setOpen(open: boolean): void;
}

function show(importFile: ImportFileFunction, aiEnabled = true): Shown {
  setAuthToken(user.token);
  const preferences = defaultPreferences();
  preferences.ai.enabled = aiEnabled;
  const onImport = vi.fn<(text: string, mode: ImportMode) => void>();
  const onClose = vi.fn<() => void>();
  const client = createServiceClient(service.url);
  const queryClient = createQueryClient();
  const tree = (open: boolean) => (
    <trpc.Provider client={client} queryClient={queryClient}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <ImportDialog open={open} onClose={onClose} onImport={onImport} importFile={importFile} />
      </PreferencesProvider>
    </trpc.Provider>
  );
  view = render(tree(true));
  return { onImport, onClose, setOpen: (open) => view!.rerender(tree(open)) };
}

describe('the import dialog', () => {
  test('the same file chosen twice is imported twice', async () => {
    const importFile = vi.fn<ImportFileFunction>(async () => ({
      text: 'verse',
      warnings: [],
      method: 'text',
    }));
    show(importFile);
    const file = new File(['verse'], 'song.txt', { type: 'text/plain' });
    choose(file);
    await until(() => q('.import-preview') !== null, 'the preview');
    click(button('Change file'));
    expect(q<HTMLInputElement>('.import-drop input[type=file]')!.value).toBe('');
    choose(file);
    await until(
      () => importFile.mock.calls.length === 2 && q('.import-preview') !== null,
      'the second import',
    );
    expect(importFile.mock.calls.map(([f]) => f)).toEqual([file, file]);
  });

  test('nested drags keep the zone dragging until the last leave; a drop imports its first file', async () => {
    const importFile = vi.fn<ImportFileFunction>(async () => ({
      text: 'dropped',
      warnings: [],
      method: 'text',
    }));
    show(importFile);
    const zone = q('.import-drop')!;
    const child = q('.import-drop-title')!;
    drag('dragenter', zone);
    expect(zone.className).toContain('dragging');
    expect(zone.textContent).toContain('Drop your file here');
    drag('dragenter', child);
    drag('dragleave', child);
    expect(zone.className).toContain('dragging');
    drag('dragleave', zone);
    expect(zone.className).not.toContain('dragging');
    expect(zone.textContent).toContain('Drag & drop your file here');
    drag('dragenter', zone);
    const first = new File(['a'], 'first.md');
    drag('drop', zone, [first, new File(['b'], 'second.md')]);
    await until(() => q('.import-preview') !== null, 'the preview');
    expect(importFile).toHaveBeenCalledWith(first, expect.any(AbortSignal));
    expect(textArea().value).toBe('dropped');
  });

  test.each([
    [0.59, true, 'OCR confidence: 59%', true],
    [0.6, false, 'OCR confidence: 60%', true],
    [0.69, false, 'OCR confidence: 69%', true],
    [0.7, false, 'OCR confidence: 70%', false],
  ])(
    'confidence %f: hint and primary button %s, label %j, styled low %s',
    async (confidence, hint, label, low) => {
      show(async () => ocr(confidence));
      choose(png());
      await until(() => q('.import-preview') !== null, 'the preview');
      expect(q('.import-preview-confidence')!.textContent).toBe(label);
      expect(q('.import-preview-confidence')!.classList.contains('low')).toBe(low);
      expect(q('.import-ai-hint') !== null).toBe(hint);
      const ai = button('Try AI transcription')!;
      expect(ai.classList.contains(hint ? 'import-ai-primary' : 'import-ai-secondary')).toBe(true);
      expect(q('.import-ai-note')!.textContent).toBe(
        'This sends the image to the AI service for transcription.',
      );
    },
  );

  test.each([
    [
      'a PDF recognised page by page',
      { text: 'page', warnings: [], method: 'pdf-ocr' } as ImportResult,
      true,
    ],
    ['a text PDF', { text: 'page', warnings: [], method: 'pdf-text' } as ImportResult, true],
    ['an image with AI turned off', ocr(0.2), false],
  ])('no AI box for %s', async (_, result, aiEnabled) => {
    show(async () => result, aiEnabled);
    choose(
      result.method === 'image-ocr' ? png() : new File(['%PDF'], 'doc.pdf', { type: 'application/pdf' }),
    );
    await until(() => q('.import-preview') !== null, 'the preview');
    expect(q('.import-ai')).toBeNull();
    if (result.method !== 'image-ocr') expect(q('.import-preview-confidence')).toBeNull();
  });

  test('two AI transcriptions, then Restore brings back the text from before the first', async () => {
    show(async () => ocr(0.3));
    choose(png());
    await until(() => q('.import-preview') !== null, 'the preview');
    type('on the device, edited');
    const sent = endpoint.requests.length;
    endpoint.reply({ kind: 'content', content: 'first AI text' });
    click(button('Try AI transcription'));
    await until(() => textArea().value === 'first AI text', 'the first transcription');
    const body = endpoint.requests.at(-1)!.body as { messages: { content: unknown }[] };
    expect(JSON.stringify(body.messages.at(-1)!.content)).toContain(
      `data:image/png;base64,${btoa(String.fromCharCode(...PNG_BYTES))}`,
    );
    endpoint.reply({ kind: 'content', content: 'second AI text' });
    click(button('Try AI transcription'));
    await until(() => textArea().value === 'second AI text', 'the second transcription');
    expect(endpoint.requests.length).toBe(sent + 2);
    click(button('Restore on-device text'));
    expect(textArea().value).toBe('on the device, edited');
    expect(button('Restore on-device text')).toBeUndefined();
  });

  test('an image the service refuses (PNG bytes sent as JPEG) leaves the text and says so', async () => {
    show(async () => ocr(0.3));
    choose(png('scan.jpg', 'image/jpeg'));
    await until(() => q('.import-preview') !== null, 'the preview');
    const sent = endpoint.requests.length;
    click(button('Try AI transcription'));
    await until(() => q('.import-ai-error') !== null, 'the failure line');
    expect(q('.import-ai-error')!.textContent).toBe('AI transcription failed. Please try again.');
    expect(textArea().value).toBe('on the device');
    expect(button('Restore on-device text')).toBeUndefined();
    expect(endpoint.requests.length).toBe(sent);
  });

  test('blank text cannot be imported; leading blank lines are handed over as typed', async () => {
    const shown = show(async () => ({
      text: '',
      warnings: ['Page 1 appears to be scanned.'],
      method: 'pdf-text',
    }));
    choose(new File(['%PDF'], 'scan.pdf'));
    await until(() => q('.import-preview') !== null, 'the preview');
    expect(q('.import-preview-warnings')!.textContent).toBe('Page 1 appears to be scanned.');
    expect(button('Append to Song')!.disabled).toBe(true);
    type('\n\n  \n');
    expect(button('Append to Song')!.disabled).toBe(true);
    type('\n\nverse one');
    click(button('Append to Song'));
    expect(shown.onImport).toHaveBeenCalledWith('\n\nverse one', 'append');
    expect(shown.onClose).toHaveBeenCalledTimes(1);
  });

  test('the mode chosen in one import is preselected in the next', async () => {
    const shown = show(async () => ({ text: 'verse', warnings: [], method: 'text' }));
    choose(new File(['verse'], 'a.txt'));
    await until(() => q('.import-preview') !== null, 'the preview');
    click(q('input[value=replace]'));
    expect(q('.import-mode-option.selected')!.textContent).toBe('Replace lyrics');
    click(button('Replace Lyrics'));
    expect(shown.onImport).toHaveBeenCalledWith('verse', 'replace');
    shown.setOpen(false);
    shown.setOpen(true);
    expect(q('.import-drop')).not.toBeNull();
    choose(new File(['verse'], 'b.txt'));
    await until(() => q('.import-preview') !== null, 'the second preview');
    expect(q<HTMLInputElement>('input[value=replace]')!.checked).toBe(true);
    expect(button('Replace Lyrics')).toBeDefined();
  });

  test('a failed import shows its message; Try another file goes back to the drop zone', async () => {
    show(async () => {
      throw new Error('File does not match WEBP format.');
    });
    choose(new File(['RIFF'], 'pic.webp', { type: 'image/webp' }));
    await until(() => q('.import-error') !== null, 'the error');
    expect(q('.import-error-message')!.textContent).toBe('File does not match WEBP format.');
    click(button('Try another file'));
    expect(q('.import-drop')).not.toBeNull();
  });

  test('an import answering after the dialog closed does not fill the preview', async () => {
    const answers: ((result: ImportResult) => void)[] = [];
    const shown = show(() => new Promise<ImportResult>((resolve) => answers.push(resolve)));
    choose(new File(['old'], 'old.txt'));
    await until(() => q('.import-processing') !== null, 'processing');
    expect(q('.import-processing')!.textContent).toContain('Processing "old.txt"…');
    shown.setOpen(false);
    shown.setOpen(true);
    choose(new File(['new'], 'new.txt'));
    await until(() => answers.length === 2, 'the second import');
    await act(async () => answers[1]!({ text: 'new text', warnings: [], method: 'text' }));
    await act(async () => answers[0]!({ text: 'stale text', warnings: [], method: 'text' }));
    expect(q('.import-preview-name')!.textContent).toBe('new.txt');
    expect(textArea().value).toBe('new text');
  });

  test.each([
    ['the dialog closes', (shown: Shown) => shown.setOpen(false)],
    ['the frame unmounts it', () => {
      view!.unmount();
      view = null;
    }],
  ])('a run still going is stopped when %s', async (_, leave) => {
    const signals: AbortSignal[] = [];
    const shown = show(
      (_file, signal) =>
        new Promise<ImportResult>((_resolve, reject) => {
          signals.push(signal);
          signal.addEventListener('abort', () => reject(signal.reason as Error));
        }),
    );
    choose(png('scan.png'));
    await until(() => signals.length === 1, 'the run');
    expect(signals[0]!.aborted).toBe(false);
    leave(shown);
    expect(signals[0]!.aborted).toBe(true);
  });

  test('a finished run is not stopped by Change file; the next file gets a run of its own', async () => {
    const signals: AbortSignal[] = [];
    show(async (file, signal) => {
      signals.push(signal);
      return ocr(0.9, `text of ${file.name}`);
    });
    choose(png('first.png'));
    await until(() => q('.import-preview') !== null, 'the preview');
    click(button('Change file'));
    choose(png('second.png'));
    await until(() => q('.import-preview-name')?.textContent === 'second.png', 'the second preview');
    expect(signals.map((signal) => signal.aborted)).toEqual([false, false]);
  });

  test('a transcription answering after Change file is dropped', async () => {
    show(async (file) => ocr(0.3, `device text of ${file.name}`));
    choose(png('first.png'));
    await until(() => q('.import-preview') !== null, 'the preview');
    endpoint.reply({ kind: 'content', content: 'late AI text', delayMs: 300 });
    const sent = endpoint.requests.length;
    click(button('Try AI transcription'));
    await until(() => endpoint.requests.length === sent + 1, 'the request sent');
    click(button('Change file'));
    choose(png('second.png'));
    await until(() => q('.import-preview-name')?.textContent === 'second.png', 'the second preview');
    await act(async () => {
      await endpoint.requests.at(-1)!.closed;
    });
    await wait(50);
    expect(textArea().value).toBe('device text of second.png');
    expect(button('Try AI transcription')!.disabled).toBe(false);
    endpoint.reply({ kind: 'content', content: 'from the AI' });
  });
});
