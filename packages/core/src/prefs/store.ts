// One account's preferences in memory, persisted through an adapter and announced to subscribers.

import { readLocal, tryWriteLocal } from '../storage/localStore';
import { preferencesKey } from '../storage/accountScope';
import { isRecord } from './migrations';
import { changedSections, normalizePreferences } from './normalize';
import {
  defaultPreferences,
  defaultSection,
  PREFERENCE_SECTIONS,
  type PreferenceSection,
  type Preferences,
} from './schema';

/** "local": an edit in this window; "sync": taken from the service; "external": another window's write. */
export type PreferencesOrigin = 'local' | 'sync' | 'external';

export interface PreferencesChange {
  sections: PreferenceSection[];
  origin: PreferencesOrigin;
  /**
   * A settings file taken in: sent to the account at once rather than after a quiet time, since the web view
   * writes local storage to disk only a while later and a crash before then would lose the whole import.
   */
  imported?: true;
}

export type PreferencesListener = (change: PreferencesChange) => void;

export interface PreferencesAdapter {
  load(): string | null | undefined;
  /** false: the text was not kept (storage full or unavailable, or the account no longer bound). */
  save(text: string): boolean | void;
  /** Calls back when the stored document was changed elsewhere; returns the unsubscribe function. */
  subscribeExternal?(callback: () => void): () => void;
}

export type PreferencesImportResult = { ok: true } | { ok: false; error: string };

export const NO_SETTINGS_IN_FILE = 'The file holds no Versari settings.';
export const SETTINGS_NOT_STORED =
  'the settings could not be stored on this computer (its storage is full or unavailable), so nothing was ' +
  'changed. Free some space and import the file again.';

/** The stored document, or null when there is none or it does not parse. */
function loadStored(adapter: PreferencesAdapter): Preferences | null {
  try {
    const text = adapter.load();
    if (!text) return null;
    return normalizePreferences(JSON.parse(text));
  } catch {
    return null;
  }
}

export class PreferencesStore {
  private snapshot: Preferences;
  private readonly listeners = new Set<PreferencesListener>();
  private unsubscribeExternal: (() => void) | null = null;

  constructor(private readonly adapter: PreferencesAdapter) {
    this.snapshot = loadStored(adapter) ?? defaultPreferences();
    if (adapter.subscribeExternal)
      this.unsubscribeExternal = adapter.subscribeExternal(() => this.reloadExternal());
  }

  readonly getSnapshot = (): Preferences => this.snapshot;

  readonly subscribe = (listener: PreferencesListener): (() => void) => {
    // A wrapper, so that one function subscribed twice is also called twice.
    const entry: PreferencesListener = (change) => listener(change);
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  };

  readonly updateSection = <S extends PreferenceSection>(
    section: S,
    patch: Partial<Preferences[S]>,
    origin: PreferencesOrigin = 'local',
  ): void => {
    this.snapshot = { ...this.snapshot, [section]: { ...this.snapshot[section], ...patch } };
    this.save([section]);
    this.emit({ sections: [section], origin });
  };

  readonly patchField = <S extends PreferenceSection, K extends keyof Preferences[S]>(
    section: S,
    key: K,
    value: Preferences[S][K],
  ): void => {
    this.updateSection(section, { [key]: value } as unknown as Partial<Preferences[S]>);
  };

  /** Callers pass normalised documents; this one is taken as given. */
  readonly replaceAll = (document: Preferences, origin: PreferencesOrigin = 'local'): void => {
    const sections = changedSections(this.snapshot, document);
    if (sections.length === 0 && document.schemaVersion === this.snapshot.schemaVersion) return;
    this.snapshot = document;
    this.save('whole');
    this.emit({ sections, origin });
  };

  /** Like `replaceAll`, but only once the document is stored: false leaves everything as it was. */
  private replaceStored(document: Preferences): boolean {
    const sections = changedSections(this.snapshot, document);
    if (sections.length === 0 && document.schemaVersion === this.snapshot.schemaVersion) return true;
    try {
      if (this.adapter.save(JSON.stringify(document)) === false) return false;
    } catch {
      return false;
    }
    this.snapshot = document;
    this.emit({ sections, origin: 'local', imported: true });
    return true;
  }

  readonly reset = (): void => this.replaceAll(defaultPreferences());

  readonly resetSection = (section: PreferenceSection): void =>
    this.updateSection(section, defaultSection(section));

  readonly exportJson = (): string => JSON.stringify(this.snapshot, null, 2);

  readonly importJson = (text: string): PreferencesImportResult => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : 'Invalid JSON' };
    }
    // Normalising such a file would reset every setting, custom skins included.
    if (!isRecord(parsed) || !PREFERENCE_SECTIONS.some((section) => Object.hasOwn(parsed, section))) {
      return { ok: false, error: NO_SETTINGS_IN_FILE };
    }
    // Reported only after the one write that stores it: a file that could not be kept changes nothing.
    try {
      return this.replaceStored(normalizePreferences(parsed))
        ? { ok: true }
        : { ok: false, error: SETTINGS_NOT_STORED };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : 'Invalid JSON' };
    }
  };

  readonly dispose = (): void => {
    this.unsubscribeExternal?.();
    this.unsubscribeExternal = null;
    this.listeners.clear();
  };

  /**
   * Another window may have changed other sections since this one last loaded (its storage event may still be on
   * the way), so a section change is laid over the stored document rather than writing this window's whole copy.
   */
  private save(sections: PreferenceSection[] | 'whole'): void {
    let document: Preferences = this.snapshot;
    if (sections !== 'whole') {
      const stored = loadStored(this.adapter);
      if (stored) {
        document = { ...stored };
        for (const section of sections)
          (document as Record<string, unknown>)[section] = this.snapshot[section];
      }
    }
    try {
      this.adapter.save(JSON.stringify(document));
    } catch {
      // The in-memory change stands and is saved again with the next one.
    }
  }

  /**
   * Takes in what another window stored and this one has not heard of yet (its storage event may still be on the
   * way); nothing when nothing readable is stored.
   */
  readonly reloadStored = (): void => {
    if (loadStored(this.adapter)) this.reloadExternal();
  };

  private reloadExternal(): void {
    const loaded = loadStored(this.adapter) ?? defaultPreferences();
    const sections = changedSections(this.snapshot, loaded);
    if (sections.length === 0) return;
    // Unchanged sections keep their objects, so readers of one section can tell by identity.
    const next = { ...loaded } as Record<string, unknown>;
    for (const section of PREFERENCE_SECTIONS) {
      if (!sections.includes(section)) next[section] = this.snapshot[section];
    }
    this.snapshot = next as Preferences;
    this.emit({ sections, origin: 'external' });
  }

  private emit(change: PreferencesChange): void {
    for (const listener of [...this.listeners]) listener(change);
  }
}

/** Holds the defaults in memory only: the page before an account is bound. */
export const unboundPreferencesAdapter: PreferencesAdapter = {
  load: () => null,
  save: () => {},
};

/** The account's stored document; saves stop for good once `isActive` answers false. */
export function accountPreferencesAdapter(accountId: string, isActive: () => boolean): PreferencesAdapter {
  const key = preferencesKey(accountId);
  return {
    load: () => readLocal(key),
    save: (text) => isActive() && tryWriteLocal(key, text),
    subscribeExternal: (callback) => {
      if (typeof window === 'undefined') return () => {};
      const onStorage = (event: StorageEvent) => {
        if (event.key === key) callback();
      };
      window.addEventListener('storage', onStorage);
      return () => window.removeEventListener('storage', onStorage);
    },
  };
}
