// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test } from 'vitest';

import {
  PreferencesProvider,
  defaultPreferences,
  type AppearancePreferences,
} from '@versari/core/prefs/index.ts';
import { appCssVars } from '@versari/core/shell/theme/index.ts';

import { ThemedContainer } from './ThemedContainer';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = '';
});

function mount(appearance: AppearancePreferences) {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const preferences = { ...defaultPreferences(), appearance };
  const draw = (next: AppearancePreferences) =>
    act(() =>
      root.render(
        <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
          <ThemedContainer appearance={next} lang="de">
            <p>inside</p>
          </ThemedContainer>
        </PreferencesProvider>,
      ),
    );
  draw(appearance);
  return {
    container: () => host.querySelector<HTMLElement>('.app-container')!,
    draw,
    unmount: () => act(() => root.unmount()),
  };
}

test('the container carries every theme variable, the theme and the switches; the root element the theme', () => {
  const appearance: AppearancePreferences = {
    ...defaultPreferences().appearance,
    theme: 'light',
    accentColor: '#2563EB',
    motionPreference: 'none',
    glassEffects: false,
    scrollbarStyle: 'hidden',
  };
  const view = mount(appearance);
  const container = view.container();
  const vars = appCssVars(appearance, 'light');
  expect(Object.keys(vars)).toHaveLength(72);
  for (const [name, value] of Object.entries(vars))
    expect(container.style.getPropertyValue(name)).toBe(value);
  expect(container.dataset).toMatchObject({
    theme: 'light',
    motion: 'off',
    glass: 'off',
    scrollbar: 'hidden',
  });
  expect(container.lang).toBe('de');
  expect(document.documentElement.dataset.theme).toBe('light');
  // Outside the container (the update banner, dialogs on the body) the same colours hold.
  for (const [name, value] of Object.entries(vars))
    expect(document.documentElement.style.getPropertyValue(name)).toBe(value);

  view.draw({ ...appearance, theme: 'dark', motionPreference: 'reduced' });
  expect(view.container().dataset).toMatchObject({ theme: 'dark', motion: 'on' });
  expect(document.documentElement.dataset.theme).toBe('dark');
  expect(view.container().style.getPropertyValue('--motion-scale')).toBe('0.5');
  expect(document.documentElement.style.getPropertyValue('--motion-scale')).toBe('0.5');

  // The sign-in screen after sign-out shows the default look again.
  view.unmount();
  expect(document.documentElement.dataset.theme).toBeUndefined();
  expect(document.documentElement.getAttribute('style') ?? '').toBe('');
});
