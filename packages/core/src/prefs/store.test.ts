// @vitest-environment happy-dom
import { beforeEach, describe, expect, test, vi } from 'vitest';

import { preferencesKey } from '../storage/accountScope';
import { normalizePreferences } from './normalize';
import { DEFAULT_PREFERENCES, defaultPreferences } from './schema';
import {
  accountPreferencesAdapter,
  NO_SETTINGS_IN_FILE,
  PreferencesStore,
  SETTINGS_NOT_STORED,
  type PreferencesAdapter,
  type PreferencesChange,
} from './store';

/** An adapter over one text, with the external callback under the test's control. */
function memoryAdapter(initial: string | null = null) {
  let stored = initial;
  let external: (() => void) | null = null;
  const adapter: PreferencesAdapter & { saves: string[] } = {
    saves: [],
    load: () => stored,
    save: (text) => {
      stored = text;
      adapter.saves.push(text);
    },
    subscribeExternal: (callback) => {
      external = callback;
      return () => (external = null);
    },
  };
  return {
    adapter,
    setStored: (text: string | null) => (stored = text),
    fireExternal: () => external?.(),
  };
}

function watch(store: PreferencesStore) {
  const changes: PreferencesChange[] = [];
  store.subscribe((change) => changes.push(change));
  return changes;
}

beforeEach(() => localStorage.clear());

describe('load', () => {
  test.each([
    { what: 'nothing stored', stored: null },
    { what: 'empty text', stored: '' },
    { what: 'broken JSON', stored: '{' },
    { what: 'null', stored: 'null' },
    { what: 'a list', stored: '[]' },
  ])('$what gives the defaults and writes nothing', ({ stored }) => {
    const { adapter } = memoryAdapter(stored);
    const store = new PreferencesStore(adapter);
    expect(store.getSnapshot()).toEqual(DEFAULT_PREFERENCES);
    expect(adapter.saves).toEqual([]);
  });

  test('a stored document is normalised', () => {
    const { adapter } = memoryAdapter(
      JSON.stringify({ schemaVersion: 12, rhyme: { displayMode: 'confidence' } }),
    );
    expect(new PreferencesStore(adapter).getSnapshot().rhyme.displayMode).toBe('flat');
  });
});

describe('changes', () => {
  test('a section update keeps the other sections, saves and emits even when nothing changed', () => {
    const { adapter } = memoryAdapter();
    const store = new PreferencesStore(adapter);
    const changes = watch(store);
    const before = store.getSnapshot();
    store.updateSection('editor', {});
    store.patchField('general', 'autoSave', false);
    const after = store.getSnapshot();
    expect(after).not.toBe(before);
    expect(after.editor).not.toBe(before.editor);
    expect(after.appearance).toBe(before.appearance);
    expect(after.general.autoSave).toBe(false);
    expect(changes).toEqual([
      { sections: ['editor'], origin: 'local' },
      { sections: ['general'], origin: 'local' },
    ]);
    expect(adapter.saves).toHaveLength(2);
    expect(JSON.parse(adapter.saves[1]!)).toEqual(after);
  });

  test('replaceAll with equal content does nothing; with a new schema number it emits no sections', () => {
    const { adapter } = memoryAdapter();
    const store = new PreferencesStore(adapter);
    const changes = watch(store);
    store.replaceAll(defaultPreferences(), 'sync');
    expect(changes).toEqual([]);
    expect(adapter.saves).toEqual([]);
    store.replaceAll({ ...defaultPreferences(), schemaVersion: 16 }, 'sync');
    expect(changes).toEqual([{ sections: [], origin: 'sync' }]);
    expect(adapter.saves).toHaveLength(1);
  });

  test('reset emits exactly the sections that differed; resetSection restores one section', () => {
    const store = new PreferencesStore(memoryAdapter().adapter);
    store.patchField('ai', 'enabled', false);
    store.patchField('goals', 'weeklySongGoal', 3);
    const changes = watch(store);
    store.resetSection('goals');
    expect(store.getSnapshot().goals).toEqual(DEFAULT_PREFERENCES.goals);
    store.patchField('goals', 'weeklySongGoal', 3);
    changes.length = 0;
    store.reset();
    expect(changes).toEqual([{ sections: ['goals', 'ai'], origin: 'local' }]);
    expect(store.getSnapshot()).toEqual(DEFAULT_PREFERENCES);
  });

  test('listeners are called in order, and a failing save leaves the change in memory', () => {
    const adapter: PreferencesAdapter = {
      load: () => null,
      save: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    };
    const store = new PreferencesStore(adapter);
    const order: string[] = [];
    store.subscribe(() => order.push('a'));
    const stopB = store.subscribe(() => order.push('b'));
    store.patchField('lexiloom', 'showVulgar', true);
    stopB();
    store.patchField('lexiloom', 'showVulgar', false);
    expect(order).toEqual(['a', 'b', 'a']);
    expect(store.getSnapshot().lexiloom.showVulgar).toBe(false);
  });
});

describe('import and export', () => {
  test('an export imports back to the same document', () => {
    const a = new PreferencesStore(memoryAdapter().adapter);
    a.patchField('appearance', 'accentColor', '#123456');
    a.updateSection('skins', { customSkins: [{ id: 's1' } as never] });
    const b = new PreferencesStore(memoryAdapter().adapter);
    expect(b.importJson(a.exportJson())).toEqual({ ok: true });
    expect(b.exportJson()).toBe(a.exportJson());
  });

  test('an older file is migrated and completed', () => {
    const store = new PreferencesStore(memoryAdapter().adapter);
    const changes = watch(store);
    expect(store.importJson('{"schemaVersion": 12, "rhyme": {"displayMode": "confidence"}}')).toEqual({
      ok: true,
    });
    expect(store.getSnapshot().rhyme.displayMode).toBe('flat');
    expect(changes).toEqual([{ sections: ['rhyme'], origin: 'local', imported: true }]);
  });

  test.each([
    { text: '{', error: expect.stringMatching(/JSON/) },
    { text: '[]', error: NO_SETTINGS_IN_FILE },
    { text: '"text"', error: NO_SETTINGS_IN_FILE },
    { text: 'null', error: NO_SETTINGS_IN_FILE },
    { text: '{"schemaVersion": 15, "theme": "light"}', error: NO_SETTINGS_IN_FILE },
  ])('importing $text is refused and changes nothing', ({ text, error }) => {
    const store = new PreferencesStore(memoryAdapter().adapter);
    store.updateSection('skins', { customSkins: [{ id: 'mine' } as never] });
    const before = store.getSnapshot();
    expect(store.importJson(text)).toEqual({ ok: false, error });
    expect(store.getSnapshot()).toBe(before);
  });

  test('a file that storage cannot keep is reported as not imported and changes nothing', () => {
    const key = preferencesKey('acct-full');
    localStorage.setItem(key, JSON.stringify(defaultPreferences()));
    const store = new PreferencesStore(accountPreferencesAdapter('acct-full', () => true));
    const changes = watch(store);
    const before = store.getSnapshot();
    const stored = localStorage.getItem(key);
    const full = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const file = JSON.stringify({ ...before, appearance: { ...before.appearance, accentColor: '#123456' } });
    try {
      expect(store.importJson(file)).toEqual({ ok: false, error: SETTINGS_NOT_STORED });
    } finally {
      full.mockRestore();
    }
    expect(store.getSnapshot()).toBe(before);
    expect(changes).toEqual([]);
    expect(localStorage.getItem(key)).toBe(stored);

    // With room again the same file imports.
    expect(store.importJson(file)).toEqual({ ok: true });
    expect(normalizePreferences(JSON.parse(localStorage.getItem(key)!)).appearance.accentColor).toBe(
      '#123456',
    );
    expect(changes).toEqual([{ sections: ['appearance'], origin: 'local', imported: true }]);
  });
});

describe('external changes', () => {
  test('a changed stored document is taken without saving; equal content emits nothing', () => {
    const { adapter, setStored, fireExternal } = memoryAdapter();
    const store = new PreferencesStore(adapter);
    const changes = watch(store);
    const before = store.getSnapshot();
    fireExternal();
    expect(changes).toEqual([]);
    const other = defaultPreferences();
    other.metronome.defaultBpm = 90;
    setStored(JSON.stringify(other));
    fireExternal();
    expect(changes).toEqual([{ sections: ['metronome'], origin: 'external' }]);
    expect(store.getSnapshot().metronome.defaultBpm).toBe(90);
    expect(store.getSnapshot().general).toBe(before.general);
    expect(adapter.saves).toEqual([]);
  });

  test('the account adapter listens for its own key only, and not after dispose', () => {
    const store = new PreferencesStore(accountPreferencesAdapter('u1', () => true));
    const changes = watch(store);
    const other = defaultPreferences();
    other.ai.enabled = false;
    localStorage.setItem('versari_preferences:u2', JSON.stringify(other));
    window.dispatchEvent(new StorageEvent('storage', { key: 'versari_preferences:u2' }));
    expect(changes).toEqual([]);
    localStorage.setItem('versari_preferences:u1', JSON.stringify(other));
    window.dispatchEvent(new StorageEvent('storage', { key: 'versari_preferences:u1' }));
    expect(changes).toEqual([{ sections: ['ai'], origin: 'external' }]);
    const listener = vi.fn();
    store.subscribe(listener);
    store.dispose();
    localStorage.setItem('versari_preferences:u1', JSON.stringify(defaultPreferences()));
    window.dispatchEvent(new StorageEvent('storage', { key: 'versari_preferences:u1' }));
    expect(listener).not.toHaveBeenCalled();
  });

  test('two windows changing different sections at once keep both edits', () => {
    // Two stores over one storage stand for two windows; the storage events arrive only at the end.
    const key = preferencesKey('u1');
    const first = new PreferencesStore(accountPreferencesAdapter('u1', () => true));
    const second = new PreferencesStore(accountPreferencesAdapter('u1', () => true));
    const firstChanges = watch(first);
    const secondChanges = watch(second);
    first.patchField('general', 'language', 'fr');
    second.patchField('editor', 'tabWidth', 4);
    first.patchField('general', 'autoSave', false);

    const stored = normalizePreferences(JSON.parse(localStorage.getItem(key)!));
    expect(stored.general.language).toBe('fr');
    expect(stored.general.autoSave).toBe(false);
    expect(stored.editor.tabWidth).toBe(4);

    window.dispatchEvent(new StorageEvent('storage', { key }));
    expect(firstChanges.at(-1)).toEqual({ sections: ['editor'], origin: 'external' });
    expect(secondChanges.at(-1)).toEqual({ sections: ['general'], origin: 'external' });
    expect(first.getSnapshot()).toEqual(stored);
    expect(second.getSnapshot()).toEqual(stored);
  });
});
