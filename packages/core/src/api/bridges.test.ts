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
