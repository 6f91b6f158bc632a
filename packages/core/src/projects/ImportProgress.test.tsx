// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import { ImportProgress } from './ImportProgress';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

test.each([
  [{ current: 0, total: 0 }, 'Importing song', 'Creating song…'],
  [{ label: 'project', current: 0, total: 0 }, 'Importing project', 'Creating project…'],
  [{ current: 2, total: 5 }, 'Importing song', 'Restoring recordings (2 of 5)…'],
])('%j: a spinning status card with its title and detail', (props, title, detail) => {
  view = render(<ImportProgress {...props} />);
  const card = document.querySelector('[data-testid="import-progress"]')!;
  expect(card.getAttribute('role')).toBe('status');
  expect(card.getAttribute('aria-live')).toBe('polite');
  expect(card.querySelector('svg.import-progress-spinner')).not.toBeNull();
  expect(card.querySelector('.import-progress-title')!.textContent).toBe(title);
  expect(card.querySelector('.import-progress-detail')!.textContent).toBe(detail);
});
