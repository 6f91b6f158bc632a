// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';

afterEach(() => {
  delete window.__VERSARI_IPC__;
  vi.doUnmock('@versari/framework');
  vi.resetModules();
});

test('in a plain browser there is no window', async () => {
  const { loadAppWindow } = await import('./app-window');
  await expect(loadAppWindow()).resolves.toBeNull();
});

test("inside the host it is the framework's current window", async () => {
  window.__VERSARI_IPC__ = { invoke: () => Promise.resolve(null), listen: () => () => {} };
  const { loadAppWindow } = await import('./app-window');
  const { currentWindow } = await import('@versari/framework');
  await expect(loadAppWindow()).resolves.toBe(currentWindow());
});

test('a framework that cannot be loaded gives no window and no drag wiring', async () => {
  window.__VERSARI_IPC__ = { invoke: () => Promise.resolve(null), listen: () => () => {} };
  vi.doMock('@versari/framework', () => {
    throw new Error('chunk failed to load');
  });
  const { loadAppWindow, wireDragRegions } = await import('./app-window');
  await expect(loadAppWindow()).resolves.toBeNull();
  const undo = await wireDragRegions(document.body);
  expect(() => undo()).not.toThrow();
});
