// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { useSpellCheckLanguage } from './spell-check';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const refusal = 'Unsupported spell-checking language "en_US": expected a tag such as "en-US"';
let sent: unknown[];

beforeEach(() => {
  sent = [];
  window.__VERSARI_IPC__ = {
    invoke: (_command, args) => {
      const languages = (args as { languages: string[] }).languages;
      sent.push(languages);
      return languages[0] === 'en_US' ? Promise.reject(refusal) : Promise.resolve(null);
    },
    listen: () => () => {},
  };
});

afterEach(() => {
  delete window.__VERSARI_IPC__;
  vi.restoreAllMocks();
});

function Probe({ language, enabled }: { language: string; enabled: boolean }) {
  useSpellCheckLanguage(language, enabled);
  return null;
}

test('the language goes to the host on mount and on each change while checking is on', async () => {
  const root = createRoot(document.createElement('div'));
  await act(async () => root.render(<Probe language="en-US" enabled />));
  await act(async () => root.render(<Probe language="en-US" enabled />));
  await act(async () => root.render(<Probe language="de-DE" enabled />));
  await act(async () => root.render(<Probe language="fr-FR" enabled={false} />));
  await act(async () => root.render(<Probe language="pt-BR" enabled />));
  expect(sent).toEqual([['en-US'], ['de-DE'], ['pt-BR']]);
  await act(async () => root.unmount());
});

test('a refusal is logged and rendering goes on', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  const root = createRoot(document.createElement('div'));
  await act(async () => root.render(<Probe language="en_US" enabled />));
  expect(logged).toHaveBeenCalledWith('Could not set the spell-checking language en_US', new Error(refusal));
  await act(async () => root.unmount());
});
