import { afterEach, expect, test, vi } from 'vitest';

import { NOT_IN_HOST, pickFolder, saveTextFile, setHostBridge } from './bridges';

afterEach(() => setHostBridge(null));

test('saveTextFile sends the filter, or null for both of its fields', async () => {
  const invoke = vi.fn(async () => true);
  setHostBridge({ invoke } as never);
  expect(await saveTextFile({ data: 'x', suggestedName: 'a.txt' })).toBe(true);
  await saveTextFile({
    data: '{}',
    suggestedName: 'b.skn',
    filter: { name: 'Versari Skin', extensions: ['skn'] },
  });
  expect(invoke.mock.calls).toEqual([
    ['export_text_file', { suggestedName: 'a.txt', contents: 'x', filterName: null, filterExtensions: null }],
    [
      'export_text_file',
      { suggestedName: 'b.skn', contents: '{}', filterName: 'Versari Skin', filterExtensions: ['skn'] },
    ],
  ]);
});

test('rejections reach the caller unchanged', async () => {
  const rejection = 'Cannot write file: Permission denied';
  setHostBridge({ invoke: () => Promise.reject(rejection) });
  await expect(saveTextFile({ data: '', suggestedName: 'a' })).rejects.toBe(rejection);
  await expect(pickFolder()).rejects.toBe(rejection);
});

test('pickFolder passes the path or null; outside the host it is refused', async () => {
  const invoke = vi.fn(async () => null);
  setHostBridge({ invoke } as never);
  expect(await pickFolder()).toBeNull();
  expect(invoke).toHaveBeenCalledWith('pick_folder');
  setHostBridge(null);
  await expect(pickFolder()).rejects.toThrow(NOT_IN_HOST);
});

test.each([
  ['a written file', '/home/ana/Documents/cert.json', true, ['Saved "cert.json" in /home/ana/Documents.']],
  ['a file at the top', '/notes.txt', true, ['Saved "notes.txt" in /.']],
  ['a host that answers only true', true, true, ['Saved "a.txt".']],
  ['a caller with its own confirmation', true, undefined, []],
  ['a cancelled dialog', false, true, []],
])('saveTextFile confirms %s', async (_name, answer, confirm, told) => {
  const { setNotificationHandler } = await import('../shell/toasts/notify');
  const toasts: string[] = [];
  const release = setNotificationHandler((_kind, message) => void toasts.push(message));
  const invoke = vi.fn(async () => answer);
  setHostBridge({ invoke } as never);
  try {
    expect(await saveTextFile({ data: 'x', suggestedName: 'a.txt', confirm })).toBe(answer !== false);
    expect(toasts).toEqual(told);
    expect(invoke.mock.calls[0]).toMatchObject([
      'export_text_file',
      confirm ? { answerPath: true } : { suggestedName: 'a.txt' },
    ]);
  } finally {
    release();
  }
});
