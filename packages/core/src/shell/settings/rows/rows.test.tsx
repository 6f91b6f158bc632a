// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';

import { setHostBridge } from '../../../api/bridges';
import { render, type Rendered } from '../../toasts/renderForTest';
import { CloudAuthRow, type CloudAuthStatus } from './CloudAuthRow';
import { CloudFolderPicker, type FolderEntry } from './CloudFolderPicker';
import { LocalFolderPicker } from './LocalFolderPicker';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  setHostBridge(null);
  vi.restoreAllMocks();
});

const flush = () => act(async () => {});
const q = <T extends HTMLElement = HTMLElement>(selector: string) =>
  view!.container.querySelector<T>(selector);
const button = (text: string) =>
  [...view!.container.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text);
const click = async (el: Element | null | undefined) => {
  if (!el) throw new Error('nothing to click');
  act(() => (el as HTMLElement).click());
  await flush();
};
const names = () => [...view!.container.querySelectorAll('.folder-picker-item-name')].map((el) => el.textContent);

/** A provider's folders in memory, with every call recorded. */
function folderService(tree: Record<string, string[]>) {
  const calls: string[] = [];
  let failList: Error | null = null;
  return {
    calls,
    failNextList: (error: Error) => (failList = error),
    props: {
      onListDirectories: async (path: string): Promise<FolderEntry[]> => {
        calls.push(`list ${JSON.stringify(path)}`);
        if (failList) {
          const error = failList;
          failList = null;
          throw error;
        }
        return (tree[path] ?? []).map((name) => ({ id: `${path}/${name}`, name }));
      },
      onCreateDirectory: async (path: string) => {
        calls.push(`create ${JSON.stringify(path)}`);
        const parent = path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '';
        tree[parent] = [...(tree[parent] ?? []), path.slice(path.lastIndexOf('/') + 1)];
      },
      onDeleteDirectory: async (path: string) => {
        calls.push(`delete ${JSON.stringify(path)}`);
        const parent = path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '';
        tree[parent] = (tree[parent] ?? []).filter((name) => `${parent ? `${parent}/` : ''}${name}` !== path);
      },
    },
  };
}

function mountPicker(value: string, service: ReturnType<typeof folderService>, auth = { requires: false, has: true }) {
  const onChange = vi.fn();
  const onAuthenticate = vi.fn();
  view = render(
    <CloudFolderPicker
      value={value}
      providerLabel="Dropbox"
      requiresAuth={auth.requires}
      isAuthenticated={auth.has}
      onAuthenticate={onAuthenticate}
      onChange={onChange}
      {...service.props}
    />,
  );
  return { onChange, onAuthenticate };
}

describe('CloudFolderPicker', () => {
  test('"Select" at the root gives the empty text; the label says "Root"', async () => {
    const service = folderService({ '': ['Songs'] });
    const { onChange } = mountPicker('', service);
    expect(q('.folder-picker-value')!.textContent).toBe('Select folder in Dropbox…');
    await click(q('.folder-picker-trigger'));
    expect(service.calls).toEqual(['list ""']);
    expect(names()).toEqual(['Songs']);
    await click(button('Select "Root"'));
    expect(onChange).toHaveBeenCalledWith('');
    expect(q('.folder-picker-collapsed')).not.toBeNull();
  });

  test('opens at the value, goes up and in; "Select" gives the joined path', async () => {
    const service = folderService({ '': ['Backups'], Backups: ['2026'], 'Backups/2026': [] });
    const { onChange } = mountPicker('/Backups/2026/', service);
    await click(q('.folder-picker-trigger'));
    expect(service.calls).toEqual(['list "Backups/2026"']);
    expect(q('.folder-picker-empty')!.textContent).toBe('No folders found');
    await click(button('Back'));
    expect(names()).toEqual(['2026']);
    await click(q('.folder-picker-item-row .folder-picker-item'));
    await click(button('Select "Backups/2026"'));
    expect(onChange).toHaveBeenCalledWith('Backups/2026');
  });

  test('a folder created at the root gets its name alone; one inside gets the joined path', async () => {
    const service = folderService({ '': ['Songs'], Songs: [] });
    mountPicker('', service);
    await click(q('.folder-picker-trigger'));
    await click(button('New Folder'));
    const input = q<HTMLInputElement>('.folder-picker-new-folder-input')!;
    expect(document.activeElement).toBe(input);
    expect(button('Create')!.disabled).toBe(true);
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '  Drafts ');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(button('Create'));
    expect(service.calls.slice(1)).toEqual(['create "Drafts"', 'list ""']);
    expect(names()).toEqual(['Songs', 'Drafts']);
    expect(q('.folder-picker-new-folder-input')).toBeNull();
  });

  test('a failed listing shows its message, or the fixed text, and the picker stays open', async () => {
    const service = folderService({ '': ['Songs'] });
    mountPicker('', service);
    service.failNextList(new Error('Dropbox says: too many requests'));
    await click(q('.folder-picker-trigger'));
    expect(q('.folder-picker-error')!.textContent).toBe('Dropbox says: too many requests');
    expect(q('.folder-picker-open')).not.toBeNull();
    expect(q('.folder-picker-empty')).toBeNull();
    service.failNextList(new Error(''));
    await click(q('.folder-picker-crumb'));
    expect(q('.folder-picker-error')!.textContent).toBe('Failed to load folders');
    await click(q('.folder-picker-crumb'));
    expect(q('.folder-picker-error')).toBeNull();
    expect(names()).toEqual(['Songs']);
  });

  test('delete asks first, naming the folder; cancel changes nothing, confirm deletes and reloads', async () => {
    const service = folderService({ '': ['Backups'], Backups: ['Old', 'New'] });
    mountPicker('Backups', service);
    await click(q('.folder-picker-trigger'));
    await click(q('.folder-picker-delete'));
    const dialog = q('[role="alertdialog"]')!;
    expect(dialog.textContent).toContain('"Old"');
    expect(dialog.textContent).toContain('Everything inside it is deleted too.');
    await click([...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Cancel'));
    expect(service.calls).toEqual(['list "Backups"']);
    expect(names()).toEqual(['Old', 'New']);
    await click(q('.folder-picker-delete'));
    await click([...q('[role="alertdialog"]')!.querySelectorAll('button')].find((b) => b.textContent === 'Delete'));
    expect(service.calls.slice(1)).toEqual(['delete "Backups/Old"', 'list "Backups"']);
    expect(names()).toEqual(['New']);
  });

  test('while sign-in is needed the trigger asks for it and stays collapsed', async () => {
    const service = folderService({});
    const { onAuthenticate } = mountPicker('', service, { requires: true, has: false });
    expect(q('.folder-picker-auth-icon')).not.toBeNull();
    await click(q('.folder-picker-trigger'));
    expect(onAuthenticate).toHaveBeenCalledOnce();
    expect(service.calls).toEqual([]);
    expect(q('.folder-picker-collapsed')).not.toBeNull();
  });
});

describe('CloudAuthRow', () => {
  test.each([
    ['idle', ['Connect to Dropbox'], 'connect'],
    ['authenticating', [], null],
    ['authenticated', ['Disconnect'], 'disconnect'],
    ['error', ['Retry'], 'connect'],
    ['something else', ['Connect to Dropbox'], 'connect'],
  ])('%s offers %j', async (status, buttons, action) => {
    const calls: string[] = [];
    view = render(
      <CloudAuthRow
        status={status as CloudAuthStatus}
        providerLabel="Dropbox"
        error="Token expired"
        onConnect={() => calls.push('connect')}
        onDisconnect={() => calls.push('disconnect')}
      />,
    );
    const shown = [...view.container.querySelectorAll('button')].map((b) => b.textContent?.trim());
    expect(shown).toEqual(buttons);
    if (buttons[0]) await click(button(buttons[0]));
    expect(calls).toEqual(action ? [action] : []);
    if (status === 'authenticating') expect(q('.cloud-auth-label')!.textContent).toBe('Connecting to Dropbox…');
    if (status === 'error') expect(q('.cloud-auth-error-msg')!.title).toBe('Token expired');
  });
});

describe('LocalFolderPicker', () => {
  test.each([
    ['a chosen folder', async () => '/home/me/Backups', ['/home/me/Backups']],
    ['a cancelled dialog', async () => null, []],
    ['a failed dialog', async () => Promise.reject(new Error('no display')), []],
  ])('%s: onChange gets %j', async (_case, answer, changes) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    setHostBridge({ invoke: <T,>() => answer() as Promise<T> });
    const onChange = vi.fn();
    view = render(<LocalFolderPicker value="" onChange={onChange} />);
    expect(q<HTMLInputElement>('.local-folder-picker-input')!.placeholder).toBe('e.g. ~/Documents/Versari Backups');
    await click(button('Browse…'));
    expect(onChange.mock.calls.map(([path]) => path)).toEqual(changes);
    expect(button('Browse…')!.disabled).toBe(false);
    if (_case === 'a failed dialog') expect(errors.mock.calls[0]![0]).toBe('[LocalFolderPicker] pick_folder failed:');
  });
});
