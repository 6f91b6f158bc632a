// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../../shell/toasts/renderForTest';
import type { SongBundle } from './format';
import { ImportSongDialog, importOptions } from './ImportSongDialog';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const bundle = (song: Partial<SongBundle['song']>, recordings = 0): SongBundle => ({
  version: 1,
  format: 'versari-song',
  exportedAt: '',
  song: { title: '', lyrics: 'la', ...song },
  recordings: Array.from({ length: recordings }, (_, i) => ({
    id: `r${i}`,
    label: 'L',
    duration: 1,
    createdAt: 'c',
    mimeType: 'audio/webm',
    data: '',
  })),
});
const inputs = () => [...view!.container.querySelectorAll<HTMLInputElement>('input')];
const button = (text: string) =>
  [...view!.container.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
function type(input: HTMLInputElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

test('opens with the file’s values, the title focused, and confirms what was typed', () => {
  const onConfirm = vi.fn();
  view = render(
    <ImportSongDialog
      bundle={bundle({ title: '  North ', bpm: 92, key: 'Am' }, 2)}
      onConfirm={onConfirm}
      onCancel={() => {}}
    />,
  );
  const [title, bpm, key, genre, box] = inputs();
  expect([title!.value, bpm!.value, key!.value, genre!.value, box!.checked]).toEqual([
    'North',
    '92',
    'Am',
    '',
    true,
  ]);
  expect(document.activeElement).toBe(title);
  expect(view.container.textContent).toContain('Import 2 recordings');
  type(genre!, ' folk ');
  act(() => button('Import').click());
  expect(onConfirm).toHaveBeenCalledWith({
    title: 'North',
    bpm: 92,
    key: 'Am',
    genre: 'folk',
    includeRecordings: true,
  });
});

test('an empty title opens as "Imported Song"; a file without recordings says so', () => {
  view = render(
    <ImportSongDialog bundle={bundle({ title: '   ' })} onConfirm={() => {}} onCancel={() => {}} />,
  );
  expect(inputs()[0]!.value).toBe('Imported Song');
  expect(view.container.textContent).toContain('This file has no embedded recordings.');
  expect(view.container.textContent).not.toContain('Import 0');
});

test('a title past the service’s limit is named and cannot be imported', () => {
  const onConfirm = vi.fn();
  view = render(
    <ImportSongDialog bundle={bundle({ title: 'T' }, 1)} onConfirm={onConfirm} onCancel={() => {}} />,
  );
  expect(view.container.textContent).toContain('Import 1 recording');
  type(inputs()[0]!, 't'.repeat(1001));
  expect(view.container.textContent).toContain('Titles can be at most 1000 characters.');
  expect(button('Import').disabled).toBe(true);
  type(inputs()[0]!, 't'.repeat(1000));
  expect(button('Import').disabled).toBe(false);
});

test.each([
  ['350', undefined],
  ['abc', undefined],
  ['  ', undefined],
  ['40', 40],
  ['300', 300],
  ['120.5', 120.5],
])('a BPM field of %j imports tempo %j', (bpm, expected) => {
  expect(importOptions({ title: '', bpm, key: ' ', genre: '', includeRecordings: true }, 0)).toEqual({
    title: 'Imported Song',
    ...(expected !== undefined ? { bpm: expected } : {}),
    includeRecordings: false,
  });
});

test.each(['Cancel button', 'close button', 'Escape', 'backdrop'])('the %s cancels', (how) => {
  const onCancel = vi.fn();
  view = render(
    <ImportSongDialog bundle={bundle({ title: 'T' })} onConfirm={() => {}} onCancel={onCancel} />,
  );
  act(() => {
    if (how === 'Cancel button') button('Cancel').click();
    else if (how === 'close button')
      view!.container.querySelector<HTMLButtonElement>('[aria-label="Cancel"]')!.click();
    else if (how === 'Escape') window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    else view!.container.querySelector<HTMLElement>('.csd-backdrop')!.click();
  });
  expect(onCancel).toHaveBeenCalledTimes(1);
});
