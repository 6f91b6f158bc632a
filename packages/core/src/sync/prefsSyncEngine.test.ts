import { describe, expect, test, vi } from 'vitest';

import { defaultPreferences, type Preferences } from '../prefs/schema';
import { PreferencesStore, type PreferencesAdapter } from '../prefs/store';
import { parseMeta, PreferencesSyncEngine, type RemotePreferences } from './prefsSyncEngine';

const T0 = Date.parse('2026-12-01T10:00:00.000Z');

function memoryAdapter(initial?: Preferences): PreferencesAdapter {
  let text: string | null = initial ? JSON.stringify(initial) : null;
  return { load: () => text, save: (next) => void (text = next) };
}

function setup(
  options: {
    prefs?: Preferences;
    remote?: RemotePreferences | null;
    meta?: string;
    debounceMs?: number;
  } = {},
) {
  const store = new PreferencesStore(memoryAdapter(options.prefs));
  let metaText: string | null = options.meta ?? null;
  let clock = T0;
  const patches: Record<string, unknown>[] = [];
  const pushes: Preferences[] = [];
  let remote = options.remote ?? null;
  const transport = {
    fetchRemote: vi.fn(async () => remote),
    patchRemote: vi.fn(async (patch: Record<string, unknown>) => void patches.push(patch)),
    pushRemote: vi.fn(async (doc: Preferences) => void pushes.push(doc)),
  };
  const onSyncError = vi.fn();
  const engine = new PreferencesSyncEngine({
    store,
    transport,
    metaStorage: { load: () => metaText, save: (t) => void (metaText = t) },
    debounceMs: options.debounceMs ?? 30,
    now: () => clock,
    onSyncError,
  });
  return {
    store,
    engine,
    transport,
    patches,
    pushes,
    onSyncError,
    setRemote: (next: RemotePreferences | null) => (remote = next),
    setClock: (ms: number) => (clock = ms),
    setMetaText: (t: string) => (metaText = t),
    meta: () => parseMeta(metaText),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 80));

describe('preferences sync', () => {
  test('three changes to two sections within the quiet time send one patch with both whole sections', async () => {
    const t = setup({ remote: { preferences: defaultPreferences(), updatedAt: '2026-11-01T00:00:00.000Z' } });
    await t.engine.start();
    t.store.updateSection('appearance', { editorFontSize: 20 });
    t.store.updateSection('general', { trashEnabled: false });
    t.store.updateSection('appearance', { editorFontSize: 22 });
    await settle();
    expect(t.patches).toHaveLength(1);
    expect(Object.keys(t.patches[0]!).sort()).toEqual(['appearance', 'general']);
    expect(t.patches[0]!.appearance).toEqual(t.store.getSnapshot().appearance);
    expect(t.meta().dirtySections).toEqual([]);
    t.engine.stop();
  });

  // The web view writes local storage to disk a while later: an import waiting out the quiet time was lost whole
  // when the program died within it.
  test('an imported settings file goes to the account at once; an edit still waits for the quiet time', async () => {
    const t = setup({
      remote: { preferences: defaultPreferences(), updatedAt: '2026-11-01T00:00:00.000Z' },
      debounceMs: 60_000,
    });
    await t.engine.start();
    const file = defaultPreferences();
    file.appearance.editorFontSize = 21;
    file.general.trashEnabled = false;
    expect(t.store.importJson(JSON.stringify(file))).toEqual({ ok: true });
    await vi.waitFor(() => expect(t.patches).toHaveLength(1));
    expect(Object.keys(t.patches[0]!).sort()).toEqual(['appearance', 'general']);
    expect(t.patches[0]!.appearance).toMatchObject({ editorFontSize: 21 });
    await vi.waitFor(() => expect(t.meta().dirtySections).toEqual([]));
    t.store.updateSection('appearance', { editorFontSize: 22 });
    await settle();
    expect(t.patches).toHaveLength(1);
    t.engine.stop();
  });

  test('with preferences sync off, changes mark nothing and nothing contacts the service', async () => {
    const prefs = defaultPreferences();
    prefs.sync.includePreferences = false;
    const t = setup({ prefs });
    await t.engine.start();
    t.store.updateSection('appearance', { editorFontSize: 20 });
    await settle();
    await t.engine.reconcile();
    expect(t.transport.fetchRemote).not.toHaveBeenCalled();
    expect(t.patches).toEqual([]);
    expect(t.meta().dirtySections).toEqual([]);
    t.engine.stop();
  });

  test('turning sync on marks the sync section and sends it', async () => {
    const prefs = defaultPreferences();
    prefs.sync.includePreferences = false;
    const t = setup({ prefs });
    await t.engine.start();
    t.store.updateSection('sync', { includePreferences: true });
    await settle();
    expect(t.patches.map((p) => Object.keys(p))).toEqual([['sync']]);
    t.engine.stop();
  });

  test('a service without a document gets the whole local one once; after schema 16 never again', async () => {
    const t = setup({ remote: null });
    await t.engine.reconcile();
    expect(t.pushes).toHaveLength(1);
    expect(t.meta().dirtySections).toEqual([]);
    t.setRemote({ preferences: { ...defaultPreferences(), schemaVersion: 16 }, updatedAt: null });
    await t.engine.reconcile();
    t.setRemote({ preferences: null, updatedAt: null });
    await t.engine.reconcile();
    expect(t.pushes).toHaveLength(1);
  });

  test.each([
    {
      name: 'equal times: the remote wins and local changes are dropped',
      remoteAt: '2026-12-01T10:00:05.000Z',
      applied: true,
    },
    {
      name: 'local later: dirty sections are sent, remote not applied',
      remoteAt: '2026-12-01T10:00:04.000Z',
      applied: false,
    },
    { name: 'remote without a time: dirty sections are sent', remoteAt: null, applied: false },
  ])('$name', async ({ remoteAt, applied }) => {
    const t = setup({ remote: { preferences: defaultPreferences(), updatedAt: remoteAt } });
    t.setClock(Date.parse('2026-12-01T10:00:05.000Z'));
    await t.engine.start();
    t.store.updateSection('general', { trashEnabled: false });
    // Stop before the debounce fires, so the change is still dirty when the reconcile runs.
    t.engine.stop();
    await t.engine.reconcile();
    expect(t.store.getSnapshot().general.trashEnabled).toBe(applied);
    expect(t.patches.map((p) => Object.keys(p))).toEqual(applied ? [] : [['general']]);
    expect(t.meta().dirtySections).toEqual([]);
  });

  test('a failed patch keeps its sections dirty and reports the failure', async () => {
    const t = setup({ remote: { preferences: defaultPreferences(), updatedAt: null } });
    t.transport.patchRemote.mockRejectedValueOnce(new TypeError('Load failed'));
    await t.engine.start();
    t.store.updateSection('appearance', { editorFontSize: 20 });
    await settle();
    expect(t.onSyncError).toHaveBeenCalledTimes(1);
    expect(t.meta().dirtySections).toEqual(['appearance']);
    t.engine.stop();
  });

  test('another window marking a section meanwhile is not erased by this window', async () => {
    const t = setup({ remote: { preferences: defaultPreferences(), updatedAt: null } });
    await t.engine.start();
    t.store.updateSection('appearance', { editorFontSize: 20 });
    // The other window's engine stores its own mark in the shared meta.
    t.setMetaText(JSON.stringify({ ...t.meta(), dirtySections: ['appearance', 'rhyme'] }));
    await settle();
    expect(t.patches.map((p) => Object.keys(p).sort())).toEqual([['appearance', 'rhyme']]);
    t.store.updateSection('general', { confirmBeforeDelete: false });
    t.setMetaText(JSON.stringify({ ...t.meta(), dirtySections: [...t.meta().dirtySections, 'versions'] }));
    await settle();
    expect(t.meta().dirtySections).toEqual([]);
    expect(t.patches[1] && Object.keys(t.patches[1]).sort()).toEqual(['general', 'versions']);
    t.engine.stop();
  });

  test('a section another window marks while this one sends it stays marked for the next patch', async () => {
    const t = setup({ remote: { preferences: defaultPreferences(), updatedAt: null } });
    await t.engine.start();
    let release!: () => void;
    t.transport.patchRemote.mockImplementationOnce(
      (patch) => new Promise<undefined>((resolve) => (release = () => resolve(void t.patches.push(patch)))),
    );
    t.store.updateSection('appearance', { editorFontSize: 20 });
    const flushing = t.engine.flushNow();
    await vi.waitFor(() => expect(release).toBeDefined());
    // The other window's engine counts its mark in the shared meta while this patch is on its way.
    const meta = t.meta();
    const again = { ...meta.sectionChanges, appearance: (meta.sectionChanges.appearance ?? 0) + 1 };
    t.setMetaText(JSON.stringify({ ...meta, sectionChanges: again }));
    release();
    await flushing;
    expect(t.meta().dirtySections).toEqual(['appearance']);
    await t.engine.flushNow();
    expect(t.patches).toHaveLength(2);
    expect(t.meta().dirtySections).toEqual([]);
    t.engine.stop();
  });

  const noCounts = { sectionChanges: {} };
  test.each([
    { text: 'x', expected: { lastSyncedAt: null, dirtySections: [], localUpdatedAt: null, ...noCounts } },
    {
      text: '{"dirtySections":["general","bogus","general"],"lastSyncedAt":5}',
      expected: { lastSyncedAt: null, dirtySections: ['general'], localUpdatedAt: null, ...noCounts },
    },
    { text: '[]', expected: { lastSyncedAt: null, dirtySections: [], localUpdatedAt: null, ...noCounts } },
    {
      text: '{"sectionChanges":{"general":3,"bogus":1,"editor":"2","rhyme":1.5}}',
      expected: {
        lastSyncedAt: null,
        dirtySections: [],
        localUpdatedAt: null,
        sectionChanges: { general: 3 },
      },
    },
  ])('meta $text reads as its defaults where bad', ({ text, expected }) => {
    expect(parseMeta(text)).toEqual(expected);
  });
});
