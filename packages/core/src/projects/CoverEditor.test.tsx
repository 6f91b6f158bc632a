// @vitest-environment happy-dom
import { act, useState } from 'react';
import { afterEach, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import { CoverEditor } from './CoverEditor';
import { defaultCover, type ProjectCover } from './cover';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const start: ProjectCover = {
  kind: 'gradient',
  gradientFrom: '#111111',
  gradientTo: '#222222',
  angle: 10,
  glyph: '⭐',
};

/** The editor over a cover held outside it, as its callers hold it; every change is recorded. */
function mount() {
  const changes: ProjectCover[] = [];
  function Host() {
    const [cover, setCover] = useState(start);
    return (
      <CoverEditor
        cover={cover}
        resetSeed="abc"
        onChange={(next) => {
          changes.push(next);
          setCover(next);
        }}
        onClose={() => {}}
      />
    );
  }
  view = render(<Host />);
  return changes;
}

const field = () => document.querySelector<HTMLInputElement>('input[aria-label="Custom glyph"]')!;
function typeGlyph(value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field(), value);
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const click = (selector: string) => act(() => document.querySelector<HTMLElement>(selector)!.click());

test.each([
  { typed: ' 🔥 ', glyph: '🔥' },
  { typed: 'x'.repeat(20), glyph: 'x'.repeat(16) },
  { typed: 'abcdefghijklmno🔥', glyph: 'abcdefghijklmno' },
])('the custom glyph $typed becomes $glyph', ({ typed, glyph }) => {
  const changes = mount();
  typeGlyph(typed);
  expect(changes.at(-1)).toEqual({ ...start, glyph });
});

test('clearing the custom field keeps the glyph; a preset keeps it too and takes the gradient', () => {
  const changes = mount();
  typeGlyph('');
  expect(changes).toEqual([]);
  expect(field().value).toBe('');
  click('[aria-label="Palette 4"]');
  expect(changes).toEqual([{ ...start, gradientFrom: '#f0997b', gradientTo: '#993c1d', angle: 135 }]);
  expect(document.querySelector('[aria-label="Palette 4"]')!.getAttribute('aria-pressed')).toBe('true');
  click('[aria-label="Glyph 🌊"]');
  expect(changes.at(-1)?.glyph).toBe('🌊');
  expect(field().value).toBe('🌊');
});

test('Reset gives the seed’s cover; Shuffle gives a preset gradient and glyph', () => {
  const changes = mount();
  click('.pp-modal-footer button:nth-child(2)');
  expect(changes.at(-1)).toEqual(defaultCover('abc'));
  vi.spyOn(Math, 'random').mockReturnValue(0);
  click('.pp-modal-footer button:nth-child(1)');
  expect(changes.at(-1)).toEqual({
    ...defaultCover('abc'),
    gradientFrom: '#9d4edd',
    gradientTo: '#5a189a',
    angle: 135,
    glyph: '🎵',
  });
  vi.restoreAllMocks();
});
