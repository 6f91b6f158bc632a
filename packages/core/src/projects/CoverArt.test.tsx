// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import { CoverArt } from './CoverArt';
import { defaultCover, projectCoverSchema, readProjectCover, type ProjectCover } from './cover';

const cover: ProjectCover = {
  kind: 'gradient',
  gradientFrom: '#f0997b',
  gradientTo: '#993c1d',
  angle: 135,
  glyph: '⭐',
};

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

test.each([
  { size: 140, radius: undefined, corner: '25px', font: '70px' },
  { size: 16, radius: 4, corner: '4px', font: '8px' },
  { size: 88, radius: undefined, corner: '16px', font: '44px' },
])('a $size px tile: corner $corner, glyph $font', ({ size, radius, corner, font }) => {
  view = render(<CoverArt cover={cover} size={size} {...(radius === undefined ? {} : { radius })} />);
  const tile = view.container.querySelector<HTMLElement>('.cover-art')!;
  expect(tile.style.width).toBe(`${size}px`);
  expect(tile.style.height).toBe(`${size}px`);
  expect(tile.style.borderRadius).toBe(corner);
  expect(tile.style.background).toContain('linear-gradient(135deg');
  const glyph = tile.querySelector<HTMLElement>('[aria-hidden="true"]')!;
  expect(glyph.textContent).toBe('⭐');
  expect(glyph.style.fontSize).toBe(font);
});

test('an image with its label, "Project cover" by default, and extra classes', () => {
  view = render(<CoverArt cover={cover} size={96} className="hero" title="Demos cover" />);
  const tile = view.container.querySelector('.cover-art')!;
  expect(tile.getAttribute('role')).toBe('img');
  expect(tile.getAttribute('aria-label')).toBe('Demos cover');
  expect(tile.className).toBe('cover-art hero');
  view.rerender(<CoverArt cover={cover} size={96} />);
  expect(view.container.querySelector('.cover-art')!.getAttribute('aria-label')).toBe('Project cover');
});

test.each([
  { name: 'a stored cover', value: cover, ok: true },
  { name: 'upper-case hex digits', value: { ...cover, gradientTo: '#ABCDEF' }, ok: true },
  { name: 'a short colour', value: { ...cover, gradientFrom: '#fff' }, ok: false },
  { name: 'an angle past 360', value: { ...cover, angle: 361 }, ok: false },
  { name: 'a fractional angle', value: { ...cover, angle: 12.5 }, ok: false },
  { name: 'an empty glyph', value: { ...cover, glyph: '' }, ok: false },
  { name: 'a glyph of 17 code units', value: { ...cover, glyph: 'x'.repeat(17) }, ok: false },
  { name: 'another kind', value: { ...cover, kind: 'image' }, ok: false },
])('the cover record: $name', ({ value, ok }) => {
  expect(projectCoverSchema.safeParse(value).success).toBe(ok);
});

test('reading a cover from an answer keeps a good record and gives null for anything else', () => {
  expect(readProjectCover({ ...cover, extra: 1 })).toEqual(cover);
  expect(readProjectCover({ ...cover, angle: '135' })).toBeNull();
  expect(readProjectCover(null)).toBeNull();
});

test('a cover that fails the checks is drawn as the cover derived from the seed, never put into the style', () => {
  const hostile = { ...cover, gradientFrom: 'red; background-image: url(x)' };
  view = render(<CoverArt cover={hostile as ProjectCover} seed="abc" size={96} />);
  const tile = view.container.querySelector<HTMLElement>('.cover-art')!;
  expect(tile.style.background).not.toContain('url');
  expect(tile.style.background).toContain('247deg');
  expect(tile.textContent).toBe(defaultCover('abc').glyph);
});
