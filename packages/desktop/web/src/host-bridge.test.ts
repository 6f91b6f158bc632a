// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { frameworkHostBridge } from './host-bridge';

afterEach(() => {
  delete window.__VERSARI_IPC__;
});

test('outside the host a command rejects with plain text and events never arrive', async () => {
  await expect(frameworkHostBridge.invoke('whisper_start')).rejects.toBe('The desktop host is not available');
  const unlisten = await frameworkHostBridge.listen('transcription-event', () => {});
  expect(() => unlisten()).not.toThrow();
});

test('inside the host, answers, error texts and event payloads pass through unchanged', async () => {
  const handlers = new Set<(payload: unknown) => void>();
  window.__VERSARI_IPC__ = {
    invoke: (command) =>
      command === 'whisper_initialize'
        ? Promise.reject('No whisper models found in /models')
        : Promise.resolve([{ name: 'ggml-tiny.en.bin' }]),
    listen: (_event, handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  await expect(frameworkHostBridge.invoke('get_available_models')).resolves.toEqual([
    { name: 'ggml-tiny.en.bin' },
  ]);
  await expect(frameworkHostBridge.invoke('whisper_initialize', { config: {} })).rejects.toBe(
    'No whisper models found in /models',
  );
  const seen: unknown[] = [];
  const unlisten = await frameworkHostBridge.listen('transcription-event', (e) => seen.push(e.payload));
  for (const handler of handlers) handler({ kind: 'stateChange', state: 'ready' });
  await unlisten();
  expect(seen).toEqual([{ kind: 'stateChange', state: 'ready' }]);
});
