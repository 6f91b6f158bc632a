// @vitest-environment happy-dom
// The Skins page inside the settings dialog, over the skin store and a real preferences store, as the frame
// wires them; saving a file goes through the host bridge, here a recording stand-in for the host.
import { act, useSyncExternalStore } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { setHostBridge } from '../../api/bridges';
import {
  PreferencesProvider,
  PreferencesStore,
  defaultPreferences,
  defaultSection,
  type Preferences,
  type Skin,
} from '../../prefs';
import { SettingsModal } from '../settings/SettingsModal';
import { render, type Rendered } from '../toasts/renderForTest';
import { BUILT_IN_SKINS, builtInSkin } from './built-in';
import { registerSkinsSettingsPage } from './settings-page';
import { SkinProvider, useSkin } from './SkinProvider';

const synthwave = builtInSkin('synthwave')!;
let unregister: () => void;
let view: Rendered | null = null;
let saved: Record<string, unknown>[];
let saveAnswer: () => Promise<boolean>;

beforeEach(() => {
  unregister = registerSkinsSettingsPage();
  saved = [];
  saveAnswer = async () => true;
  setHostBridge({
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      if (command !== 'export_text_file') throw new Error(`unexpected ${command}`);
      saved.push(args ?? {});
      return (await saveAnswer()) as T;
    },
  });
});
afterEach(() => {
  view?.unmount();
  view = null;
  unregister();
  setHostBridge(null);
  vi.restoreAllMocks();
});

function mount(initial?: (prefs: Preferences) => void) {
  const initialDocument = defaultPreferences();
  initial?.(initialDocument);
  let stored = JSON.stringify(initialDocument);
  const store = new PreferencesStore({ load: () => stored, save: (text) => void (stored = text) });
  const writes: string[][] = [];
  store.subscribe((change) => writes.push(change.sections));
  const onClose = vi.fn();
  let ids = 0;
  function Wired() {
    const preferences = useSyncExternalStore(store.subscribe, store.getSnapshot);
    return (
      <PreferencesProvider
        value={{ preferences, updateSection: store.updateSection, flushPending: () => {} }}
      >
        <SkinProvider newId={() => `id-${++ids}`} now={() => new Date('2026-12-01T10:00:00.000Z')}>
          <SettingsModal
            open
            preferences={preferences}
            accountId="acct-1"
            onClose={onClose}
            onUpdateSection={store.updateSection}
            onReset={store.reset}
            onResetSection={store.resetSection}
            onExportJson={store.exportJson}
            onImportJson={store.importJson}
            onLogout={() => {}}
            onAccountDeleted={() => {}}
          />
        </SkinProvider>
      </PreferencesProvider>
    );
  }
  view = render(<Wired />);
  const q = <T extends HTMLElement = HTMLElement>(selector: string) =>
    view!.container.querySelector<T>(selector);
  const all = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
  const button = (scope: string, label: string) => {
    const found = all(`${scope} button`).find((b) => b.textContent?.trim() === label);
    if (!found) throw new Error(`no button "${label}" in ${scope}`);
    return found;
  };
  const h = {
    store,
    writes,
    onClose,
    q,
    all,
    prefs: () => store.getSnapshot(),
    click: (element: HTMLElement) => act(() => element.click()),
    listNames: (section: 'Built-in' | 'Custom') =>
      all('.skins-list-section')
        .find((s) => s.querySelector('.skins-list-header')?.textContent === section)
        ?.querySelectorAll('.skins-list-item-name') ?? [],
    select: (name: string) => {
      const item = all('.skins-list-item').find(
        (i) => i.querySelector('.skins-list-item-name')?.textContent === name,
      );
      if (!item) throw new Error(`no skin "${name}" listed`);
      act(() => item.click());
    },
    detailName: () => q('.skins-detail-name')?.textContent,
    action: (label: string) => button('.skins-detail-actions', label),
    listButton: (label: string) => button('.skins-list-actions', label),
    typeName: (text: string, key = 'Enter') => {
      const field = q<HTMLInputElement>('.skins-new-skin-field')!;
      act(() => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        setter.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
      act(() => void field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
    },
    importText: async (text: string, name = 'shared.skn') => {
      const input = q<HTMLInputElement>('.skins-import-input')!;
      Object.defineProperty(input, 'files', { configurable: true, value: [new File([text], name)] });
      await act(async () => {
        input.dispatchEvent(new Event('change', { bubbles: true }));
      });
      // The file is read asynchronously: wait for the store or the message.
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      return input;
    },
    message: () => document.querySelector('[role="alertdialog"] .confirm-dialog-body')?.textContent ?? null,
    closeMessage: () => act(() => button('[role="alertdialog"]', 'OK').click()),
    openSkins: () => {
      const nav = all('.settings-nav-item').find((n) => n.textContent?.includes('Skins'))!;
      act(() => nav.click());
    },
  };
  h.openSkins();
  return h;
}

const customNames = (prefs: Preferences) => prefs.skins.customSkins.map((skin) => skin.name);

test('the page sits above the appearance settings, behind a rule', () => {
  const h = mount();
  const rows = h.q('.settings-rows')!;
  const page = rows.querySelector('.skins-page')!;
  expect(page.nextElementSibling?.className).toBe('settings-divider');
  expect(rows.querySelector('.setting-row')?.textContent).toContain('Colour Mode');
  expect([...h.listNames('Built-in')].map((n) => n.textContent)).toEqual(BUILT_IN_SKINS.map((s) => s.name));
  expect(h.listNames('Custom')).toHaveLength(0);
  expect(h.detailName()).toBe('Vibe Coding');
  expect(h.action('Active').hasAttribute('disabled')).toBe(true);
  expect(h.q('.skins-list-item-active .skins-list-item-badge')?.textContent).toBe('Active');
});

test('apply, save as "Mine", duplicate, export, delete, import the export: it returns as a new custom skin', async () => {
  const h = mount();
  h.select('Synthwave');
  expect(h.q('.skins-detail-description')?.textContent).toBe(synthwave.description);
  expect([...h.all('.skins-tag')].map((t) => t.textContent)).toEqual(['dark', 'neon', 'retro']);
  h.click(h.action('Apply'));
  expect(h.prefs().appearance).toEqual(synthwave.values);
  expect(h.prefs().skins.activeSkinId).toBe('synthwave');
  expect(h.action('Active').hasAttribute('disabled')).toBe(true);

  h.click(h.listButton('New Skin'));
  const field = h.q<HTMLInputElement>('.skins-new-skin-field')!;
  expect(document.activeElement).toBe(field);
  expect(field.placeholder).toBe('Skin name…');
  h.typeName('   ');
  expect(h.q('.skins-new-skin-field')).not.toBeNull();
  expect(h.prefs().skins.customSkins).toHaveLength(0);
  h.typeName('  Mine  ');
  expect(h.q('.skins-new-skin-field')).toBeNull();
  const mine = h.prefs().skins.customSkins[0]!;
  expect(mine).toEqual({
    id: 'id-1',
    name: 'Mine',
    description: '',
    author: '',
    tags: [],
    version: 1,
    schemaVersion: 1,
    builtIn: false,
    createdAt: '2026-12-01T10:00:00.000Z',
    updatedAt: '2026-12-01T10:00:00.000Z',
    values: synthwave.values,
  });
  // Saved, selected, not applied.
  expect(h.detailName()).toBe('Mine');
  expect(h.prefs().skins.activeSkinId).toBe('synthwave');

  h.click(h.action('Duplicate'));
  expect(customNames(h.prefs())).toEqual(['Mine', 'Mine Copy']);
  expect(h.detailName()).toBe('Mine Copy');

  h.select('Mine');
  await act(async () => h.action('Export').click());
  expect(saved).toHaveLength(1);
  expect(saved[0]).toMatchObject({
    suggestedName: 'Mine.skn',
    filterName: 'Versari Skin',
    filterExtensions: ['skn'],
  });
  const contents = String(saved[0]!.contents);
  expect(contents).toBe(JSON.stringify(mine, null, 2));

  h.click(h.action('Delete'));
  expect(customNames(h.prefs())).toEqual(['Mine Copy']);
  expect(h.detailName()).toBe('Vibe Coding');

  await h.importText(contents, 'Mine.skn');
  expect(h.message()).toBeNull();
  const back = h.prefs().skins.customSkins.at(-1)!;
  expect(back).toMatchObject({ name: 'Mine', builtIn: false, values: synthwave.values });
  expect(back.id).not.toBe(mine.id);
  expect(h.detailName()).toBe('Mine');
});

test('a built-in skin exports as it ships and imports as a custom copy', async () => {
  const h = mount();
  h.select('Retro Terminal');
  expect(h.all('.skins-detail-actions button').map((b) => b.textContent?.trim())).toEqual([
    'Apply',
    'Duplicate',
    'Export',
  ]);
  await act(async () => h.action('Export').click());
  expect(saved[0]!.suggestedName).toBe('Retro_Terminal.skn');
  expect(saved[0]!.contents).toBe(JSON.stringify(builtInSkin('retro-terminal'), null, 2));
  await h.importText(String(saved[0]!.contents));
  expect(h.prefs().skins.customSkins).toEqual([
    { ...builtInSkin('retro-terminal'), id: 'id-1', builtIn: false },
  ]);
});

describe('the active skin', () => {
  const custom = (id: string, values = synthwave.values): Skin => ({
    ...synthwave,
    id,
    name: `Custom ${id}`,
    builtIn: false,
    values: { ...values },
  });

  test('deleting the active custom skin brings back Vibe Coding at once', () => {
    const h = mount((p) => {
      p.skins.customSkins = [custom('c1')];
      p.skins.activeSkinId = 'c1';
      p.appearance = { ...synthwave.values };
    });
    expect(h.detailName()).toBe('Custom c1');
    h.click(h.action('Delete'));
    expect(h.prefs().skins).toEqual({ activeSkinId: 'vibe-coding', customSkins: [] });
    expect(h.prefs().appearance).toEqual(defaultSection('appearance'));
    expect(h.q('.skins-list-item-active .skins-list-item-name')?.textContent).toBe('Vibe Coding');
  });

  test.each([
    { look: 'its own look', accent: '#9D4EDD', active: 'Vibe Coding' },
    { look: 'a look changed since', accent: '#123456', active: undefined },
  ])(
    'an unknown active id with $look shows Vibe Coding, active: $active, without a write',
    ({ accent, active }) => {
      const h = mount((p) => {
        p.skins.activeSkinId = 'gone';
        p.appearance.accentColor = accent;
      });
      expect(h.q('.skins-list-item-active .skins-list-item-name')?.textContent).toBe(active);
      expect(h.detailName()).toBe('Vibe Coding');
      expect(h.writes).toEqual([]);
      expect(h.prefs().skins.activeSkinId).toBe('gone');
    },
  );

  test('a setting changed after applying a skin makes a look of its own: the skin is no longer active', () => {
    const daybreak = builtInSkin('daybreak')!;
    const h = mount();
    h.select('Daybreak');
    h.click(h.action('Apply'));
    expect(h.q('.skins-list-item-active .skins-list-item-name')?.textContent).toBe('Daybreak');

    // The colour picker writes lower-case digits: the same colour is still the skin's look.
    act(() =>
      h.store.updateSection('appearance', { accentColor: daybreak.values.accentColor.toLowerCase() }),
    );
    expect(h.q('.skins-list-item-active .skins-list-item-name')?.textContent).toBe('Daybreak');

    act(() => h.store.updateSection('appearance', { accentColor: '#ff0000' }));
    expect(h.q('.skins-list-item-active')).toBeNull();
    expect(h.prefs().skins.activeSkinId).toBe('daybreak');
    // Saved as a skin of its own, the look is still no built-in skin's.
    h.click(h.listButton('New Skin'));
    h.typeName('Red');
    expect(h.q('.skins-list-item-active')).toBeNull();

    h.select('Daybreak');
    h.click(h.action('Apply'));
    expect(h.prefs().appearance).toEqual(daybreak.values);
    expect(h.action('Active').hasAttribute('disabled')).toBe(true);
    expect(h.q('.skins-list-item-active .skins-list-item-name')?.textContent).toBe('Daybreak');
  });

  test('a stored custom skin with missing fields is listed and applied with the defaults', () => {
    const h = mount((p) => {
      p.skins.customSkins = [
        { id: 'odd', name: 'Odd', values: { accentColor: '#00ff00', uiDensity: 3 } } as never,
      ];
    });
    h.select('Odd');
    h.click(h.action('Apply'));
    expect(h.prefs().appearance).toEqual({ ...defaultSection('appearance'), accentColor: '#00ff00' });
  });
});

describe('what the user is told', () => {
  test.each([
    {
      what: 'too large',
      text: `{"x":"${'a'.repeat(262_140)}"}`,
      shown: 'This skin file is too large to import.',
    },
    { what: 'not JSON', text: '{', shown: 'Not a valid skin file.' },
    {
      what: 'incomplete',
      text: '{"id":1,"name":"n","schemaVersion":1,"values":{}}',
      shown: 'This skin file is corrupted or incomplete.',
    },
    {
      what: 'too new',
      text: '{"id":"a","name":"n","schemaVersion":2,"values":{}}',
      shown: 'This skin requires a newer version of Versari.',
    },
  ])('an import that is $what: the message, nothing added, the input reset', async ({ text, shown }) => {
    const h = mount();
    const input = await h.importText(text);
    expect(h.message()).toBe(shown);
    expect(h.prefs().skins.customSkins).toEqual([]);
    expect(input.value).toBe('');
    h.closeMessage();
    expect(h.message()).toBeNull();
    expect(h.onClose).not.toHaveBeenCalled();
  });

  test('a file that cannot be read: "Could not import skin file."', async () => {
    const h = mount();
    const input = h.q<HTMLInputElement>('.skins-import-input')!;
    const unreadable = new File(['x'], 'x.skn');
    vi.spyOn(unreadable, 'text').mockRejectedValue(new Error('gone'));
    Object.defineProperty(input, 'files', { configurable: true, value: [unreadable] });
    await act(async () => void input.dispatchEvent(new Event('change', { bubbles: true })));
    await act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));
    expect(h.message()).toBe('Could not import skin file.');
  });

  test('a hostile file is imported tamed', async () => {
    const h = mount();
    await h.importText(
      JSON.stringify({
        id: 'x',
        name: 'Hostile',
        schemaVersion: 1,
        values: { accentColor: 'red;background:url(x)', uiBrightness: 0, editorFontFamily: 'x;}' },
      }),
    );
    expect(h.message()).toBeNull();
    expect(h.prefs().skins.customSkins[0]!.values).toEqual({
      ...defaultSection('appearance'),
      uiBrightness: 50,
    });
  });

  test.each([
    {
      what: 'the host refuses',
      answer: () => Promise.reject(new Error('disk full')),
      shown: 'Export failed: disk full',
    },
    { what: 'the dialog is cancelled', answer: () => Promise.resolve(false), shown: null },
  ])('export when $what', async ({ answer, shown }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    saveAnswer = answer;
    const h = mount();
    await act(async () => h.action('Export').click());
    expect(h.message()).toBe(shown);
    expect(error.mock.calls.map((call) => call[0])).toEqual(shown ? ['Failed to export skin'] : []);
  });

  test('outside the desktop application the export says why', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    setHostBridge(null);
    const h = mount();
    await act(async () => h.action('Export').click());
    expect(h.message()).toBe('Export failed: This action needs the Versari desktop application.');
  });
});

test('Escape and leaving the name field close it unsaved; the dialog stays open', () => {
  const h = mount();
  h.click(h.listButton('New Skin'));
  expect(h.listNames('Custom')).toHaveLength(0);
  expect(h.q('.skins-list-header:last-of-type')).not.toBeNull();
  h.typeName('Draft', 'Escape');
  expect(h.q('.skins-new-skin-field')).toBeNull();
  expect(h.onClose).not.toHaveBeenCalled();
  h.click(h.listButton('New Skin'));
  expect(h.q<HTMLInputElement>('.skins-new-skin-field')!.value).toBe('');
  act(() => h.q<HTMLInputElement>('.skins-new-skin-field')!.blur());
  expect(h.q('.skins-new-skin-field')).toBeNull();
  expect(h.prefs().skins.customSkins).toEqual([]);
});

test('useSkin outside the provider names what is missing', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  function Probe() {
    useSkin();
    return null;
  }
  expect(() => render(<Probe />)).toThrow('useSkin must be used within a SkinProvider');
});
