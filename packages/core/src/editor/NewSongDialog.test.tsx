// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import { NewSongDialog } from './NewSongDialog';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const byTestId = <T extends HTMLElement>(id: string) =>
  view!.container.querySelector<T>(`[data-testid="${id}"]`)!;
const titleInput = () => byTestId<HTMLInputElement>('project.create-song.title');
const submit = () => byTestId<HTMLButtonElement>('project.create-song.submit');
function typeTitle(value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(titleInput(), value);
    titleInput().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

test('the trimmed title and the chosen template are created', () => {
  const onCreate = vi.fn();
  view = render(<NewSongDialog defaultTemplate="haiku" onCreate={onCreate} onCancel={() => {}} />);
  expect(document.activeElement).toBe(titleInput());
  expect(titleInput().value).toBe('Untitled Song');
  const options = [...view.container.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
  expect(options.map((o) => o.textContent)).toEqual(['Blank', 'Verse / Chorus', 'Haiku', 'Sonnet']);
  expect(options[2]!.getAttribute('aria-checked')).toBe('true');

  typeTitle('  My Song  ');
  act(() => options[3]!.click());
  expect(options[3]!.className).toContain('csd-template-option-active');
  act(() => submit().click());
  expect(onCreate).toHaveBeenCalledWith({ title: 'My Song', template: 'sonnet' });
});

test.each(['', '   '])('a title of %j keeps "Create song" disabled', (title) => {
  const onCreate = vi.fn();
  view = render(<NewSongDialog defaultTemplate="blank" onCreate={onCreate} onCancel={() => {}} />);
  typeTitle(title);
  expect(submit().disabled).toBe(true);
  act(() => titleInput().form!.requestSubmit());
  expect(onCreate).not.toHaveBeenCalled();
});

test('while creating, the button says so and the error shows', () => {
  view = render(
    <NewSongDialog
      defaultTemplate="blank"
      onCreate={() => {}}
      onCancel={() => {}}
      isCreating
      error="Name taken"
    />,
  );
  expect(submit().textContent).toBe('Creating…');
  expect(submit().disabled).toBe(true);
  expect(byTestId('project.create-song.error').textContent).toBe('Name taken');
});

test('Escape, the backdrop and both cancel buttons cancel', () => {
  const onCancel = vi.fn();
  view = render(<NewSongDialog defaultTemplate="blank" onCreate={() => {}} onCancel={onCancel} />);
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
  });
  act(() => view!.container.querySelector<HTMLElement>('.csd-backdrop')!.click());
  act(() => view!.container.querySelector<HTMLElement>('.csd-dialog')!.click());
  for (const button of view.container.querySelectorAll<HTMLButtonElement>('button'))
    if (button.getAttribute('aria-label') === 'Cancel' || button.textContent === 'Cancel')
      act(() => button.click());
  expect(onCancel).toHaveBeenCalledTimes(4);
});
