// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';

import { setHostBridge } from '../../api/bridges';
import { setNotificationHandler } from '../toasts/notify';
import { SETTINGS_CATEGORIES, searchCategories, sectionOfCategory } from './categories';
import { registerSettingsPage } from './registry';
import { mountSettings, type Harness } from './settings-harness';

let h: Harness | null = null;
const cleanups: (() => void)[] = [];
afterEach(() => {
  h?.view.unmount();
  h = null;
  for (const cleanup of cleanups.splice(0)) cleanup();
  setHostBridge(null);
  vi.restoreAllMocks();
});

const flush = () => act(async () => {});
const click = (el: Element | null) => act(() => (el as HTMLElement).click());
const press = (key: string) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true }));
  });
function type(input: HTMLInputElement, value: string) {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
/** Registers a page for this test only. */
function register(...args: Parameters<typeof registerSettingsPage>) {
  let undo = () => {};
  act(() => {
    undo = registerSettingsPage(...args);
  });
  cleanups.push(undo);
}
const navButton = (label: string) =>
  h!.all('.settings-nav-item').find((b) => b.querySelector('.settings-nav-label')?.textContent === label)!;

describe('search over the categories', () => {
  test.each([
    ['sync', ['Sync & Backup']],
    ['AUDIO', ['Recording & Audio']],
    ['   ', SETTINGS_CATEGORIES.map((c) => c.label)],
    ['', SETTINGS_CATEGORIES.map((c) => c.label)],
    // Not trimmed: the blank is part of what is looked for.
    [' general', []],
    ['backup', ['Sync & Backup']],
    ['licenses', ['Licenses']],
  ])('%j shows %j', (search, labels) => {
    expect(searchCategories(SETTINGS_CATEGORIES, search).map((c) => c.label)).toEqual(labels);
  });

  test('"Versions" selected, then "general" searched: only General is listed, the Versions page stays', () => {
    h = mountSettings();
    click(navButton('Versions'));
    type(h.q<HTMLInputElement>('.settings-search')!, 'general');
    expect(h.navLabels()).toEqual(['General']);
    expect(h.q('.settings-content-title')!.textContent).toBe('📋 Versions');
    expect(h.row('Max versions per song')).toBeTruthy();
  });

  test('closing and reopening keeps the category and the search', () => {
    h = mountSettings();
    click(navButton('Metronome'));
    type(h.q<HTMLInputElement>('.settings-search')!, 'met');
    h.rerender(false);
    expect(h.q('.settings-modal')).toBeNull();
    h.rerender(true);
    expect(h.q<HTMLInputElement>('.settings-search')!.value).toBe('met');
    expect(h.q('.settings-content-title')!.textContent).toBe('🥁 Metronome');
  });
});

describe('the categories shown', () => {
  test('only categories with a page are listed; a registered page adds its category in its place', () => {
    h = mountSettings();
    expect(h.navLabels()).toEqual([
      'General',
      'Skins',
      'Editor',
      'Rhyme Engine',
      'Lexiloom',
      'Metronome',
      'Notifications',
      'Writing Goals',
      'Privacy & Security',
      'Keyboard Shortcuts',
      'Advanced',
      'AI Assist',
      'Versions',
    ]);
    register('legal', () => <p className="legal-stub">Legal text</p>);
    expect(h.navLabels().at(-1)).toBe('Legal');
    click(navButton('Legal'));
    expect(h.q('.legal-stub')!.textContent).toBe('Legal text');
    expect(h.q('.settings-reset-section')).toBeNull();
  });

  test('"skins" shows the appearance page, and a registered skins page above it behind a divider', () => {
    h = mountSettings();
    click(navButton('Skins'));
    expect(h.q('.settings-divider')).toBeNull();
    expect(h.row('Colour Mode')).toBeTruthy();
    register('skins', () => <p className="skins-stub">Skins</p>);
    const rows = h.q('.settings-rows')!;
    expect(rows.firstElementChild!.className).toBe('skins-stub');
    expect(rows.children[1]!.className).toBe('settings-divider');
    expect(h.row('Colour Mode')).toBeTruthy();
  });

  test('"Reset section" is offered exactly for the categories that edit a section', () => {
    for (const id of ['account', 'updates', 'licenses', 'legal', 'recording', 'sync'] as const) {
      register(id, () => <p>page</p>);
    }
    h = mountSettings();
    const withReset: string[] = [];
    for (const category of SETTINGS_CATEGORIES) {
      click(navButton(category.label));
      if (h.q('.settings-reset-section')) withReset.push(category.id);
    }
    expect(withReset).toEqual(SETTINGS_CATEGORIES.filter((c) => sectionOfCategory(c.id)).map((c) => c.id));
    expect(withReset).toHaveLength(14);
    expect(h.q('.settings-reset-section')).toBeNull();
  });
});

describe('resets', () => {
  const customSkin = (id: string) => ({
    ...structuredClone({ id, name: id, description: '', author: '', tags: [], version: 1, schemaVersion: 1 }),
    builtIn: false,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    values: h!.store.getSnapshot().appearance,
  });

  test('a section reset emits only that section and restores its defaults', () => {
    h = mountSettings((p) => {
      p.metronome.defaultBpm = 90;
      p.general.autoSave = false;
    });
    click(navButton('Metronome'));
    click(h.q('.settings-reset-section'));
    expect(h.changes).toEqual([['metronome']]);
    expect(h.store.getSnapshot().metronome.defaultBpm).toBe(120);
    expect(h.store.getSnapshot().general.autoSave).toBe(false);
  });

  test('a Skins reset with two custom skins asks; cancel keeps them, confirm empties them, appearance stays', () => {
    h = mountSettings((p) => {
      p.appearance.theme = 'light';
      p.skins.activeSkinId = 'mine';
    });
    act(() => h!.store.updateSection('skins', { customSkins: [customSkin('mine'), customSkin('other')] }));
    h.changes.length = 0;
    click(navButton('Skins'));
    click(h.q('.settings-reset-section'));
    const dialog = h.q('[role="alertdialog"]')!;
    expect(dialog.textContent).toContain('This also deletes 2 custom skins.');
    // Escape answers the question only, not the settings dialog around it.
    press('Escape');
    expect(h.q('[role="alertdialog"]')).toBeNull();
    expect(h.onClose).not.toHaveBeenCalled();
    expect(h.store.getSnapshot().skins.customSkins).toHaveLength(2);

    click(h.q('.settings-reset-section'));
    click(h.all('.confirm-dialog-btn').find((b) => b.textContent === 'Reset')!);
    expect(h.store.getSnapshot().skins).toEqual({ activeSkinId: 'vibe-coding', customSkins: [] });
    expect(h.store.getSnapshot().appearance.theme).toBe('light');
    expect(h.changes).toEqual([['skins']]);
  });

  test('"Reset all to defaults" asks only when custom skins would go', () => {
    h = mountSettings((p) => {
      p.general.language = 'de';
    });
    click(h.q('.settings-footer-btn.danger'));
    expect(h.q('[role="alertdialog"]')).toBeNull();
    expect(h.store.getSnapshot().general.language).toBe('en');

    act(() => h!.store.updateSection('skins', { customSkins: [customSkin('one')] }));
    act(() => h!.store.updateSection('general', { language: 'fr' }));
    click(h.q('.settings-footer-btn.danger'));
    expect(h.q('[role="alertdialog"]')!.textContent).toContain('This also deletes 1 custom skin.');
    click(h.all('.confirm-dialog-btn').find((b) => b.textContent === 'Cancel')!);
    expect(h.store.getSnapshot().general.language).toBe('fr');
    click(h.q('.settings-footer-btn.danger'));
    click(h.all('.confirm-dialog-btn').find((b) => b.textContent === 'Reset')!);
    expect(h.store.getSnapshot().skins.customSkins).toEqual([]);
    expect(h.store.getSnapshot().general.language).toBe('en');
  });
});

describe('the dialog', () => {
  test('"Log Out" closes the dialog first, then signs out', () => {
    h = mountSettings();
    const order: string[] = [];
    h.onClose.mockImplementation(() => order.push('close'));
    h.onLogout.mockImplementation(() => order.push('logout'));
    click(h.all('.settings-footer-btn').find((b) => b.textContent?.includes('Log Out'))!);
    expect(order).toEqual(['close', 'logout']);
  });

  test('Escape, the close button and a click on the overlay close; a click inside does not', () => {
    h = mountSettings();
    click(h.q('.settings-modal'));
    expect(h.onClose).not.toHaveBeenCalled();
    press('Escape');
    click(h.q('.settings-close'));
    click(h.q('.settings-overlay'));
    expect(h.onClose).toHaveBeenCalledTimes(3);
  });

  test('export outside the host shows the failure in the message dialog', async () => {
    h = mountSettings();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    click(h.all('.settings-footer-btn').find((b) => b.textContent?.includes('Export'))!);
    await flush();
    const dialog = h.q('[role="alertdialog"]')!;
    expect(dialog.querySelector('.confirm-dialog-body')!.textContent).toBe(
      'Export failed: This action needs the Versari desktop application.',
    );
    expect(document.activeElement?.textContent).toBe('OK');
    click(h.all('.confirm-dialog-btn').find((b) => b.textContent === 'OK')!);
    expect(h.q('[role="alertdialog"]')).toBeNull();
  });

  test.each([
    ['written', async () => true, null],
    ['cancelled', async () => false, null],
    [
      'refused',
      async () => Promise.reject(new Error('Cannot write file: Permission denied')),
      'Export failed: Cannot write file: Permission denied',
    ],
  ])('an export %s: the host gets the document, the user sees %j', async (_case, answer, shown) => {
    h = mountSettings();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls: [string, Record<string, unknown> | undefined][] = [];
    setHostBridge({
      invoke: <T,>(command: string, args?: Record<string, unknown>) => {
        calls.push([command, args]);
        return answer() as Promise<T>;
      },
    });
    const toasts: string[] = [];
    cleanups.push(setNotificationHandler((_kind, text) => toasts.push(text)));
    click(h.all('.settings-footer-btn').find((b) => b.textContent?.includes('Export'))!);
    await flush();
    expect(calls).toEqual([
      [
        'export_text_file',
        {
          suggestedName: 'versari-settings.json',
          contents: h.store.exportJson(),
          filterName: 'JSON',
          filterExtensions: ['json'],
        },
      ],
    ]);
    expect(h.q('.confirm-dialog-body')?.textContent ?? null).toBe(shown);
    expect(toasts).toEqual([]);
  });
});

describe('import', () => {
  /** Chooses `file` in the hidden input, as the file chooser would, and waits for the import. */
  async function choose(file: File) {
    const input = h!.q<HTMLInputElement>('.settings-import-input')!;
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    act(() => {
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    return input;
  }
  const shownMessage = () => h!.q('.confirm-dialog-body')?.textContent ?? null;
  const dismiss = () => click(h!.all('.confirm-dialog-btn').find((b) => b.textContent === 'OK')!);
  const answer = (label: 'Import' | 'Cancel') =>
    click(h!.all('.confirm-dialog-btn').find((b) => b.textContent === label)!);
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48]);

  test('round trip: export, change, import: the document equals the exported text byte for byte', async () => {
    h = mountSettings((p) => (p.metronome.defaultBpm = 96));
    const toasts: string[] = [];
    cleanups.push(setNotificationHandler((_kind, text) => toasts.push(text)));
    const exported = h.store.exportJson();
    act(() => h!.store.updateSection('metronome', { defaultBpm: 140 }));
    act(() => h!.store.updateSection('general', { language: 'fr' }));
    await choose(new File([exported], 'versari-settings.json', { type: 'application/json' }));
    expect(h.store.exportJson()).toBe(exported);
    expect(shownMessage()).toBeNull();
    expect(toasts).toEqual(['Settings imported']);
  });

  test.each([
    ['"{"', new File(['{'], 'a.json'), /^Import failed: .+/],
    ['an empty file', new File([''], 'a.json'), /^Import failed: .+/],
    ['a PNG renamed .json', new File([png], 'a.json'), /^Import failed: .+/],
    ['[]', new File(['[]'], 'a.json'), /^Import failed: The file holds no Versari settings\.$/],
    ['{}', new File(['{}'], 'a.json'), /^Import failed: The file holds no Versari settings\.$/],
    ['{"foo":1}', new File(['{"foo":1}'], 'a.json'), /^Import failed: The file holds no Versari settings\.$/],
  ])('%s: the message dialog says why, the document stays byte for byte', async (_case, file, message) => {
    h = mountSettings((p) => (p.general.language = 'de'));
    const before = h.store.exportJson();
    const toasts: string[] = [];
    cleanups.push(setNotificationHandler((_kind, text) => toasts.push(text)));
    await choose(file);
    expect(shownMessage()).toMatch(message);
    expect(h.q('[role="alertdialog"]')).not.toBeNull();
    expect(h.store.exportJson()).toBe(before);
    expect(h.changes).toEqual([]);
    expect(toasts).toEqual([]);
    dismiss();
    expect(h.q('[role="alertdialog"]')).toBeNull();
  });

  test('a mistyped key takes its default; the same file chosen twice is imported twice', async () => {
    h = mountSettings();
    const text = JSON.stringify({ appearance: { editorFontSize: 'big', theme: 'light' } });
    const input = await choose(new File([text], 'mine.json'));
    answer('Import');
    expect(input.value).toBe('');
    expect(h.store.getSnapshot().appearance.editorFontSize).toBe(16);
    expect(h.store.getSnapshot().appearance.theme).toBe('light');
    act(() => h!.store.updateSection('appearance', { theme: 'dark' }));
    await choose(new File([text], 'mine.json'));
    answer('Import');
    expect(h.store.getSnapshot().appearance.theme).toBe('light');
  });

  test('with notifications off a good import changes the settings and shows no toast', async () => {
    h = mountSettings((p) => (p.notifications.enabled = false));
    const shown: string[] = [];
    // The frame's toast handler, which shows only what the notification preferences allow.
    const { isToastShown } = await import('../toasts/notify');
    cleanups.push(
      setNotificationHandler((kind, text) => {
        if (isToastShown(h!.store.getSnapshot().notifications, kind)) shown.push(text);
      }),
    );
    const file = { general: { language: 'es' }, notifications: { enabled: false } };
    await choose(new File([JSON.stringify(file)], 'x.json'));
    answer('Import');
    expect(h.store.getSnapshot().general.language).toBe('es');
    expect(shown).toEqual([]);
  });

  // Each row: the sections a file holds, the custom skins this device has, and what the user is asked.
  test.each([
    {
      file: { general: { language: 'es' } },
      skins: 2,
      asked:
        'This file holds only General. Importing it resets every other setting to its default and removes your 2 custom skins.',
    },
    {
      file: { general: {}, editor: {}, sync: {} },
      skins: 1,
      asked:
        'This file holds only General, Editor and Sync & Backup. Importing it resets every other setting to its default and removes your 1 custom skin.',
    },
    {
      file: { appearance: {}, skins: { customSkins: [] } },
      skins: 3,
      asked:
        'This file holds only Appearance and Skins. Importing it resets every other setting to its default.',
    },
    {
      file: { metronome: { defaultBpm: 90 } },
      skins: 0,
      asked: 'This file holds only Metronome. Importing it resets every other setting to its default.',
    },
  ])(
    'a file of only $file asks first; Cancel changes nothing, Import applies it',
    async ({ file, skins, asked }) => {
      const skin = (id: string) => ({ id, name: id, values: {} }) as never;
      h = mountSettings((p) => {
        p.general.language = 'de';
        p.skins.customSkins = Array.from({ length: skins }, (_, i) => skin(`mine-${i}`));
      });
      const before = h.store.exportJson();
      const text = JSON.stringify({ schemaVersion: 15, ...file });
      await choose(new File([text], 'part.json'));
      expect(h.q('.confirm-dialog-title')?.textContent).toBe('Import these settings?');
      expect(shownMessage()).toBe(asked);
      answer('Cancel');
      expect(h.store.exportJson()).toBe(before);
      expect(h.changes).toEqual([]);
      await choose(new File([text], 'part.json'));
      answer('Import');
      expect(h.q('[role="alertdialog"]')).toBeNull();
      // What the file lacks is back at its defaults, custom skins included.
      const language = (file as { general?: { language?: string } }).general?.language ?? 'en';
      expect(h.store.getSnapshot().general.language).toBe(language);
      expect(h.store.getSnapshot().skins.customSkins).toHaveLength(0);
    },
  );

  test('a file of 50 MB is refused before it is read', async () => {
    h = mountSettings();
    const before = h.store.exportJson();
    const file = new File([new Uint8Array(50 * 1024 * 1024)], 'huge.json');
    const read = vi.spyOn(file, 'text');
    await choose(file);
    expect(shownMessage()).toBe('This file is too large to be a settings file.');
    expect(read).not.toHaveBeenCalled();
    expect(h.store.exportJson()).toBe(before);
  });

  test('closing the chooser without a file does nothing', async () => {
    h = mountSettings();
    const input = h.q<HTMLInputElement>('.settings-import-input')!;
    Object.defineProperty(input, 'files', { value: [], configurable: true });
    act(() => {
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(h.changes).toEqual([]);
    expect(shownMessage()).toBeNull();
  });
});
