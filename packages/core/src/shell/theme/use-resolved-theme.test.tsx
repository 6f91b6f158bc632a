// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../toasts/renderForTest';
import { useResolvedTheme } from './use-resolved-theme';

/** The operating system's colour scheme, which the test flips; happy-dom cannot. */
class SchemeQuery extends EventTarget {
  readonly media = '(prefers-color-scheme: dark)';
  constructor(public matches: boolean) {
    super();
  }
  flip(dark: boolean) {
    this.matches = dark;
    this.dispatchEvent(new Event('change'));
  }
}

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.unstubAllGlobals();
});

function Probe({ theme }: { theme: 'dark' | 'light' | 'system' }) {
  return <output>{useResolvedTheme(theme)}</output>;
}
const shown = () => view!.container.querySelector('output')!.textContent;

test.each([
  { theme: 'dark', systemDark: false, resolved: 'dark' },
  { theme: 'light', systemDark: true, resolved: 'light' },
  { theme: 'system', systemDark: true, resolved: 'dark' },
  { theme: 'system', systemDark: false, resolved: 'light' },
] as const)('$theme with the system dark=$systemDark -> $resolved', ({ theme, systemDark, resolved }) => {
  const query = new SchemeQuery(systemDark);
  vi.stubGlobal('matchMedia', (media: string) => (media === query.media ? query : null));
  view = render(<Probe theme={theme} />);
  expect(shown()).toBe(resolved);
});

test('"system" follows the operating system while mounted, and stops listening after', () => {
  const query = new SchemeQuery(true);
  const removed = vi.spyOn(query, 'removeEventListener');
  vi.stubGlobal('matchMedia', () => query);
  view = render(<Probe theme="system" />);
  expect(shown()).toBe('dark');
  act(() => query.flip(false));
  expect(shown()).toBe('light');
  view.rerender(<Probe theme="dark" />);
  expect(removed).toHaveBeenCalled();
  act(() => query.flip(true));
  act(() => query.flip(false));
  expect(shown()).toBe('dark');
});

test('without media queries "system" takes the default dark look', () => {
  vi.stubGlobal('matchMedia', undefined);
  view = render(<Probe theme="system" />);
  expect(shown()).toBe('dark');
});
