// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test } from 'vitest';

import {
  appVersion,
  bundleType,
  checkForUpdate,
  currentWindow,
  DRAG_REGION_ATTRIBUTE,
  installDragRegions,
  invoke,
  isInHost,
  listen,
  NO_DRAG_ATTRIBUTE,
  setSpellCheckLanguages,
} from './index';

interface Call {
  command: string;
  args: Record<string, unknown>;
}

// A recording stand-in for the bridge the host injects; answers come from a table per command.
let calls: Call[];
let answers: Record<string, unknown>;
let listeners: Map<string, Set<(payload: unknown) => void>>;

beforeEach(() => {
  calls = [];
  answers = {};
  listeners = new Map();
  window.__VERSARI_IPC__ = {
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
    invoke(command, args) {
      calls.push({ command, args });
      if (command in answers) {
        const answer = answers[command];
        return answer instanceof Rejection ? Promise.reject(answer.value) : Promise.resolve(answer);
      }
      return Promise.resolve(null);
    },
  };
});

afterEach(() => {
  delete window.__VERSARI_IPC__;
  document.body.innerHTML = '';
});

class Rejection {
  constructor(readonly value: unknown) {}
}

function emit(event: string, payload: unknown) {
  for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('inside the host', () => {
  test('invoke passes name and arguments and rejects with the host text', async () => {
    expect(isInHost()).toBe(true);
    answers['plugin:dialog|save'] = new Rejection('Command plugin:dialog|save not allowed by ACL');
    await expect(invoke('plugin:dialog|save', { a: 1 })).rejects.toThrow(
      new Error('Command plugin:dialog|save not allowed by ACL'),
    );
    expect(calls).toEqual([{ command: 'plugin:dialog|save', args: { a: 1 } }]);
  });

  test('app queries validate the answers', async () => {
    answers['plugin:app|version'] = '0.1.5';
    answers['plugin:app|bundle_type'] = 'appimage';
    await expect(appVersion()).resolves.toBe('0.1.5');
    await expect(bundleType()).resolves.toBe('appimage');
    // A build run from its folder was installed as nothing.
    answers['plugin:app|bundle_type'] = null;
    await expect(bundleType()).resolves.toBeNull();
    answers['plugin:app|bundle_type'] = 'zip';
    await expect(bundleType()).rejects.toThrow();
    answers['plugin:app|version'] = 15;
    await expect(appVersion()).rejects.toThrow();
    answers['plugin:window|is_maximized'] = 'yes';
    await expect(currentWindow().isMaximized()).rejects.toThrow();
  });

  test('spell-checking languages go to the web view plug-in and its refusal comes back', async () => {
    await expect(setSpellCheckLanguages(['pt-BR'])).resolves.toBeUndefined();
    const refusal = 'Unsupported spell-checking language "en_US": expected a tag such as "en-US"';
    answers['plugin:webview|set_spell_checking_languages'] = new Rejection(refusal);
    await expect(setSpellCheckLanguages(['en_US'])).rejects.toThrow(new Error(refusal));
    expect(calls).toEqual([
      { command: 'plugin:webview|set_spell_checking_languages', args: { languages: ['pt-BR'] } },
      { command: 'plugin:webview|set_spell_checking_languages', args: { languages: ['en_US'] } },
    ]);
  });

  test('listen delivers payloads of its event until unlistened', async () => {
    const seen: unknown[] = [];
    const stop = await listen<unknown>('download-progress', ({ payload }) => seen.push(payload));
    emit('download-progress', { model: 'tiny', downloaded: 1, total: 2 });
    emit('transcription-event', { kind: 'partial' });
    stop();
    emit('download-progress', { model: 'tiny', downloaded: 2, total: 2 });
    await settle();
    expect(seen).toEqual([{ model: 'tiny', downloaded: 1, total: 2 }]);
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ['plugin:event|listen', { event: 'download-progress' }],
      ['plugin:event|unlisten', { event: 'download-progress' }],
    ]);
  });

  test('a failing listener does not keep the event from the next one', async () => {
    const seen: string[] = [];
    await listen('x', () => {
      throw new Error('boom');
    });
    await listen('x', () => seen.push('second'));
    const original = console.error;
    console.error = () => {};
    emit('x', null);
    console.error = original;
    expect(seen).toEqual(['second']);
  });

  test.each([
    { prevent: false, destroyed: true },
    { prevent: true, destroyed: false },
  ])('a close request with preventDefault $prevent destroys: $destroyed', async ({ prevent, destroyed }) => {
    const stop = await currentWindow().onCloseRequest(async (event) => {
      await settle();
      if (prevent) event.preventDefault();
    });
    emit('close-requested', null);
    await settle();
    await settle();
    stop();
    expect(calls.some((c) => c.command === 'plugin:window|destroy')).toBe(destroyed);
  });

  test('resize events reach the handler with a valid size only', async () => {
    const sizes: unknown[] = [];
    await currentWindow().onResize((size) => sizes.push(size));
    emit('window-resized', { width: 1280, height: 800 });
    emit('window-resized', { width: 'wide' });
    expect(sizes).toEqual([{ width: 1280, height: 800 }]);
  });

  test('a drag region starts dragging, toggles on double click and spares its buttons', async () => {
    document.body.innerHTML = `<div ${DRAG_REGION_ATTRIBUTE}><span id="title">Versari</span><button id="b">x</button><i id="n" ${NO_DRAG_ATTRIBUTE}></i></div><p id="out">o</p>`;
    const remove = installDragRegions();
    const press = (id: string, detail = 1, button = 0) =>
      document
        .getElementById(id)!
        .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, detail, button }));
    press('title');
    press('title', 2);
    press('title', 1, 2);
    press('b');
    press('n');
    press('out');
    remove();
    press('title');
    await settle();
    expect(calls.map((c) => c.command)).toEqual([
      'plugin:window|start_dragging',
      'plugin:window|internal_toggle_maximize',
    ]);
  });
});

describe('updater', () => {
  test('a check answers the found update, and its install reports progress under its own event', async () => {
    answers['plugin:updater|check'] = {
      id: 4,
      currentVersion: '0.1.5',
      version: '0.2.0',
      date: null,
      body: 'Fixes',
      rawJson: { version: '0.2.0', required: true },
    };
    const update = await checkForUpdate({ timeout: 30000 });
    expect(calls.at(-1)).toEqual({ command: 'plugin:updater|check', args: { timeout: 30000 } });
    expect(update).toMatchObject({ version: '0.2.0', body: 'Fixes', rawJson: { required: true } });

    const bridge = window.__VERSARI_IPC__!;
    const plain = bridge.invoke.bind(bridge);
    bridge.invoke = (command, args) => {
      if (command !== 'plugin:updater|download_and_install') return plain(command, args);
      calls.push({ command, args });
      const name = args.onEvent as string;
      emit(name, { event: 'Started', contentLength: 10 });
      emit(name, { event: 'Progress', chunkLength: 6 });
      emit(name, { event: 'Progress', chunkLength: 'six' });
      emit(name, { event: 'Progress', chunkLength: 4 });
      emit(name, { event: 'Finished' });
      return Promise.resolve(null);
    };
    const seen: unknown[] = [];
    await update!.downloadAndInstall((event) => seen.push(event));
    const install = calls.find((c) => c.command === 'plugin:updater|download_and_install')!;
    expect(install.args.id).toBe(4);
    expect(install.args.onEvent).toMatch(/^updater-download-[a-z0-9]+-\d+$/);
    // The unreadable one is left out; the listener is gone afterwards.
    expect(seen).toEqual([
      { event: 'Started', contentLength: 10 },
      { event: 'Progress', chunkLength: 6 },
      { event: 'Progress', chunkLength: 4 },
      { event: 'Finished' },
    ]);
    expect(listeners.get(install.args.onEvent as string)?.size ?? 0).toBe(0);

    answers['plugin:updater|check'] = null;
    expect(await checkForUpdate()).toBeNull();
    expect(calls.at(-1)).toEqual({ command: 'plugin:updater|check', args: {} });
  });

  test('a failed install rejects with the host text and stops listening', async () => {
    answers['plugin:updater|check'] = {
      id: 1,
      currentVersion: '0.1.5',
      version: '0.2.0',
      date: null,
      body: null,
      rawJson: {},
    };
    answers['plugin:updater|download_and_install'] = new Rejection(
      'Signature verification failed: no update key',
    );
    const update = await checkForUpdate();
    await expect(update!.downloadAndInstall()).rejects.toThrow(
      'Signature verification failed: no update key',
    );
    expect([...listeners.values()].every((set) => set.size === 0)).toBe(true);
  });
});
