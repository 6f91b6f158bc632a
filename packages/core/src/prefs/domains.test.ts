import { afterEach, describe, expect, test, vi } from 'vitest';

import { PreferencesSyncEngine } from '../sync/prefsSyncEngine';
import { normalizePreferences } from './normalize';
import { DEFAULT_PREFERENCES, PREFERENCES_SCHEMA_VERSION, type Preferences } from './schema';
import { PreferencesStore, type PreferencesAdapter } from './store';

const LONG = 'x'.repeat(100_000);
const DEFAULT_LOOK = DEFAULT_PREFERENCES.appearance;

function memoryAdapter(text: string | null = null): PreferencesAdapter {
  let stored = text;
  return { load: () => stored, save: (next) => void (stored = next) };
}

function at(document: Preferences, path: readonly (string | number)[]): unknown {
  return path.reduce<unknown>((value, step) => (value as Record<string | number, unknown>)[step], document);
}

/** A document that holds the value at the path, and a skin the user saved whose look is otherwise sound. */
function documentWith(path: readonly (string | number)[], value: unknown): Record<string, unknown> {
  const document: Record<string, unknown> = { schemaVersion: PREFERENCES_SCHEMA_VERSION };
  let target = document;
  for (const [index, step] of path.slice(0, -1).entries()) {
    const next = typeof path[index + 1] === 'number' ? [] : {};
    target[step] ??= next;
    target = target[step] as Record<string, unknown>;
  }
  target[path[path.length - 1] as string] = value;
  return document;
}

// Each row: where the value sits, the hostile value, and what the document must hold there afterwards.
const HOSTILE = [
  { path: ['appearance', 'uiBrightness'], value: 0, expected: 100 },
  { path: ['appearance', 'uiBrightness'], value: -1, expected: 100 },
  { path: ['appearance', 'uiBrightness'], value: 1e308, expected: 100 },
  { path: ['appearance', 'uiBrightness'], value: 'NaN', expected: 100 },
  { path: ['appearance', 'uiSaturation'], value: 0, expected: 100 },
  { path: ['appearance', 'sidebarWidth'], value: 100_000, expected: 240 },
  { path: ['appearance', 'sidebarWidth'], value: 200.5, expected: 240 },
  { path: ['appearance', 'uiFontSize'], value: 0, expected: 14 },
  { path: ['appearance', 'lineHeight'], value: -1, expected: 1.7 },
  { path: ['appearance', 'accentColor'], value: 'red; --x: url(evil)', expected: '#9D4EDD' },
  { path: ['appearance', 'backgroundColor'], value: LONG, expected: '#0A0E27' },
  { path: ['appearance', 'uiFontFamily'], value: LONG, expected: 'system' },
  { path: ['appearance', 'uiFontFamily'], value: '', expected: 'system' },
  { path: ['appearance', 'theme'], value: 'neon', expected: 'dark' },
  { path: ['general', 'language'], value: LONG, expected: 'en' },
  { path: ['general', 'trashRetentionDays'], value: -1, expected: 30 },
  { path: ['general', 'autoSaveIdleSeconds'], value: 0, expected: 5 },
  { path: ['editor', 'tabWidth'], value: 3, expected: 2 },
  { path: ['editor', 'defaultVerseLabel'], value: LONG, expected: 'Verse' },
  { path: ['metronome', 'defaultVolume'], value: 1e308, expected: 0.8 },
  { path: ['notifications', 'dailyReminderTime'], value: '25:00', expected: '09:00' },
  { path: ['notifications', 'notificationDurationMs'], value: 0, expected: 4000 },
  { path: ['privacy', 'sessionTimeoutMinutes'], value: 1, expected: 0 },
  { path: ['sync', 'backupRetentionCount'], value: 0, expected: 30 },
  { path: ['sync', 'backupLocationPath'], value: LONG, expected: '' },
  { path: ['sync', 'backupProvider'], value: 'ftp', expected: 'local' },
  { path: ['versions', 'maxVersionsPerSong'], value: -1, expected: 50 },
  { path: ['recording', 'sampleRate'], value: 1, expected: 44100 },
  { path: ['recording', 'silero', 'enterThreshold'], value: 5, expected: undefined },
  { path: ['skins', 'activeSkinId'], value: LONG, expected: 'vibe-coding' },
  { path: ['skins', 'customSkins', 0, 'values', 'uiBrightness'], value: 0, expected: 100 },
  { path: ['skins', 'customSkins', 0, 'values', 'sidebarWidth'], value: 100_000, expected: 240 },
] as const;

afterEach(() => vi.restoreAllMocks());

describe('values outside their domain take their default', () => {
  test.each(HOSTILE)('$path = $value, imported from a settings file', ({ path, value, expected }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = new PreferencesStore(memoryAdapter());
    expect(store.importJson(JSON.stringify(documentWith(path, value)))).toEqual({ ok: true });
    expect(at(store.getSnapshot(), path)).toBe(expected);
  });

  test.each(HOSTILE)('$path = $value, pulled from the service', async ({ path, value, expected }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = new PreferencesStore(memoryAdapter());
    const engine = new PreferencesSyncEngine({
      store,
      transport: {
        fetchRemote: async () => ({
          preferences: documentWith(path, value),
          updatedAt: '2026-12-01T00:00:00.000Z',
        }),
        patchRemote: async () => {},
        pushRemote: async () => {},
      },
      metaStorage: { load: () => null, save: () => {} },
      debounceMs: 30,
      onSyncError: () => {},
    });
    await engine.start();
    engine.stop();
    expect(at(store.getSnapshot(), path)).toBe(expected);
  });

  test.each(HOSTILE)('$path = $value, stored on this computer', ({ path, value, expected }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = new PreferencesStore(memoryAdapter(JSON.stringify(documentWith(path, value))));
    expect(at(store.getSnapshot(), path)).toBe(expected);
  });

  test('a file with every number at -7 keeps a readable look and names each value once in the log', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const zeros = Object.fromEntries(
      Object.entries(DEFAULT_LOOK).map(([key, value]) => [key, typeof value === 'number' ? -7 : value]),
    );
    const text = JSON.stringify({ schemaVersion: PREFERENCES_SCHEMA_VERSION, appearance: zeros });
    const store = new PreferencesStore(memoryAdapter());
    store.importJson(text);
    // -7 lies inside the letter spacing's domain and outside the others. (The rows above logged other values.)
    expect(store.getSnapshot().appearance).toEqual({ ...DEFAULT_LOOK, letterSpacing: -7 });
    const named = warn.mock.calls.map((call) => String(call[0]));
    for (const key of ['uiBrightness', 'uiSaturation', 'sidebarWidth', 'gradientAngle', 'lineHeight'])
      expect(named.filter((line) => line.includes(`appearance.${key} = -7 `))).toHaveLength(1);
    expect(named.some((line) => line.includes('letterSpacing'))).toBe(false);
    // The same file again, or its pull on the next start, adds nothing to the log.
    normalizePreferences(JSON.parse(text));
    expect(warn.mock.calls.length).toBe(named.length);
  });

  test('values inside their domain, bounds included, are kept', () => {
    const stored = {
      appearance: { uiBrightness: 50, sidebarWidth: 380, lineHeight: 1, accentColor: '#abc' },
      general: { trashRetentionDays: null },
      recording: { silero: { enterThreshold: 0.7 } },
      sync: { backupLocationPath: 'p'.repeat(500) },
    };
    const normalized = normalizePreferences(stored);
    expect(normalized.appearance).toMatchObject(stored.appearance);
    expect(normalized.general.trashRetentionDays).toBeNull();
    expect(normalized.recording.silero).toEqual({ enterThreshold: 0.7 });
    expect(normalized.sync.backupLocationPath).toHaveLength(500);
  });
});
