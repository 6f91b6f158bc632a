// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test } from 'vitest';

import { FakeHostBridge, HostBridgeProvider, useHostBridge, type HostBridge } from './host-bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('the provider hands its bridge to the views below it', () => {
  const bridge = new FakeHostBridge();
  let seen: HostBridge | undefined;
  function Probe() {
    seen = useHostBridge();
    return null;
  }
  const root = createRoot(document.createElement('div'));
  act(() =>
    root.render(
      <HostBridgeProvider bridge={bridge}>
        <Probe />
      </HostBridgeProvider>,
    ),
  );
  expect(seen).toBe(bridge);
  act(() => root.unmount());
});

test('useHostBridge outside its provider names the mistake', () => {
  function Orphan() {
    useHostBridge();
    return null;
  }
  const root = createRoot(document.createElement('div'));
  const original = console.error;
  console.error = () => {};
  let caught: unknown;
  try {
    act(() => root.render(<Orphan />));
  } catch (error) {
    caught = error;
  } finally {
    console.error = original;
  }
  expect(String(caught)).toContain('useHostBridge must be used within a HostBridgeProvider');
});

test('the fake records invokes and answers from its script, rejecting with plain strings', async () => {
  const bridge = new FakeHostBridge()
    .answer('get_available_models', { value: [{ name: 'ggml-tiny.en.bin' }] })
    .answer(
      'whisper_start',
      { reject: 'Whisper not initialized. Call whisper_initialize first.' },
      { value: null },
    )
    .answer('echo', (args) => args?.word);

  await expect(bridge.invoke('get_available_models')).resolves.toEqual([{ name: 'ggml-tiny.en.bin' }]);
  await expect(bridge.invoke('whisper_start')).rejects.toBe(
    'Whisper not initialized. Call whisper_initialize first.',
  );
  await expect(bridge.invoke('whisper_start')).resolves.toBeNull();
  await expect(bridge.invoke('whisper_start')).resolves.toBeNull();
  await expect(bridge.invoke('echo', { word: 'hi' })).resolves.toBe('hi');
  await expect(bridge.invoke('unscripted')).resolves.toBeNull();
  expect(bridge.invokes[4]).toEqual({ command: 'echo', args: { word: 'hi' } });
  expect(bridge.commands()).toHaveLength(6);
});

test('listen resolves to an unlisten function; replay delivers payloads in order to current listeners', async () => {
  const bridge = new FakeHostBridge();
  const seen: unknown[] = [];
  const unlisten = await bridge.listen('transcription-event', (e) => seen.push(e.payload));
  bridge.replay('transcription-event', [{ n: 1 }, { n: 2 }]);
  bridge.emit('other-event', { n: 3 });
  await unlisten();
  bridge.emit('transcription-event', { n: 4 });
  expect(seen).toEqual([{ n: 1 }, { n: 2 }]);
  expect(bridge.listenerCount('transcription-event')).toBe(0);
});
