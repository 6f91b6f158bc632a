// Sends the preference sections the user changed to the service as a patch, and settles the whole document with
// the service's copy by time at start and on reconnection: the side changed last wins.

import { normalizePreferences } from '../prefs/normalize';
import { PREFERENCE_SECTIONS, type PreferenceSection, type Preferences } from '../prefs/schema';
import type { PreferencesChange, PreferencesStore } from '../prefs/store';

export interface PreferencesSyncMeta {
  lastSyncedAt: string | null;
  dirtySections: PreferenceSection[];
  localUpdatedAt: string | null;
  /**
   * How often each section was marked, by any window of the account. A sync clears a section only when its count
   * is still the one it read before sending, so a change made meanwhile (here or in another window) stays marked.
   */
  sectionChanges: Partial<Record<PreferenceSection, number>>;
}

type SectionCounts = PreferencesSyncMeta['sectionChanges'];

export interface RemotePreferences {
  preferences: unknown;
  updatedAt: string | null;
}

export interface PreferencesSyncTransport {
  fetchRemote(): Promise<RemotePreferences | null>;
  patchRemote(patch: Partial<Record<PreferenceSection, unknown>>): Promise<void>;
  pushRemote(document: Preferences): Promise<void>;
}

export interface MetaStorage {
  load(): string | null;
  save(text: string): void;
}

export interface PreferencesSyncEngineOptions {
  store: PreferencesStore;
  transport: PreferencesSyncTransport;
  metaStorage: MetaStorage;
  debounceMs?: number;
  now?: () => number;
  onSyncError?: (error: unknown) => void;
}

const SECTION_NAMES = new Set<string>(PREFERENCE_SECTIONS);
const isoOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

export function parseMeta(text: string | null): PreferencesSyncMeta {
  let raw: unknown = null;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    raw = null;
  }
  const record =
    raw !== null && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const dirty = Array.isArray(record.dirtySections) ? record.dirtySections : [];
  const counts =
    record.sectionChanges !== null &&
    typeof record.sectionChanges === 'object' &&
    !Array.isArray(record.sectionChanges)
      ? (record.sectionChanges as Record<string, unknown>)
      : {};
  const sectionChanges: SectionCounts = {};
  for (const [name, count] of Object.entries(counts)) {
    if (SECTION_NAMES.has(name) && Number.isSafeInteger(count))
      sectionChanges[name as PreferenceSection] = count as number;
  }
  return {
    lastSyncedAt: isoOrNull(record.lastSyncedAt),
    dirtySections: [
      ...new Set(dirty.filter((s): s is PreferenceSection => typeof s === 'string' && SECTION_NAMES.has(s))),
    ],
    localUpdatedAt: isoOrNull(record.localUpdatedAt),
    sectionChanges,
  };
}

/** The dirty sections left once the sent ones were settled: those marked again since `sent` was read stay. */
function unsettled(meta: PreferencesSyncMeta, sent: SectionCounts, sections: readonly PreferenceSection[]) {
  return meta.dirtySections.filter(
    (s) => !sections.includes(s) || (meta.sectionChanges[s] ?? 0) !== (sent[s] ?? 0),
  );
}

const ignore = () => undefined;

export class PreferencesSyncEngine {
  private readonly store: PreferencesStore;
  private readonly transport: PreferencesSyncTransport;
  private readonly metaStorage: MetaStorage;
  private readonly debounceMs: number;
  private readonly now: () => number;
  private readonly onSyncError?: (error: unknown) => void;

  private unsubscribe: (() => void) | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private patchInFlight: Promise<void> | null = null;
  private fullPushAllowed = true;

  constructor(options: PreferencesSyncEngineOptions) {
    this.store = options.store;
    this.transport = options.transport;
    this.metaStorage = options.metaStorage;
    this.debounceMs = options.debounceMs ?? 1500;
    this.now = options.now ?? Date.now;
    this.onSyncError = options.onSyncError;
  }

  /** Every window's engine writes the same meta, so each change is applied to what is stored now. */
  get meta(): PreferencesSyncMeta {
    return parseMeta(this.metaStorage.load());
  }

  private updateMeta(change: (meta: PreferencesSyncMeta) => PreferencesSyncMeta): void {
    this.metaStorage.save(JSON.stringify(change(this.meta)));
  }

  private get enabled(): boolean {
    return this.store.getSnapshot().sync.includePreferences === true;
  }

  private get isoNow(): string {
    return new Date(this.now()).toISOString();
  }

  async start(): Promise<void> {
    if (!this.unsubscribe) this.unsubscribe = this.store.subscribe((change) => this.onChange(change));
    if (this.enabled && this.store.getSnapshot().sync.syncOnStartup === true) await this.reconcile();
  }

  stop(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  flushOnExit(): void {
    if (this.enabled && this.store.getSnapshot().sync.syncOnExit === true) this.flushNow().catch(ignore);
  }

  async flushNow(): Promise<void> {
    while (this.patchInFlight) await this.patchInFlight.catch(ignore);
    // The meta is read before the document: another window stores its change before it marks it, so a count seen
    // here comes with that change's content.
    const { dirtySections: dirty, sectionChanges: counts } = this.meta;
    if (!this.enabled || dirty.length === 0) return;
    this.store.reloadStored();
    const snapshot = this.store.getSnapshot();
    const patch: Partial<Record<PreferenceSection, unknown>> = {};
    for (const section of dirty) patch[section] = snapshot[section];

    const sending = this.transport.patchRemote(patch);
    this.patchInFlight = sending;
    try {
      await sending;
    } finally {
      this.patchInFlight = null;
    }
    this.updateMeta((meta) => ({
      ...meta,
      dirtySections: unsettled(meta, counts, dirty),
      lastSyncedAt: this.isoNow,
    }));
  }

  async reconcile(): Promise<void> {
    if (!this.enabled) return;
    const counts = this.meta.sectionChanges;
    const remote = await this.transport.fetchRemote();
    if (!remote || remote.preferences === null || remote.preferences === undefined) {
      if (this.fullPushAllowed) {
        const pushCounts = this.meta.sectionChanges;
        this.store.reloadStored();
        await this.transport.pushRemote(this.store.getSnapshot());
        this.markSettled(pushCounts);
      }
      return;
    }
    const remoteSchema = Number((remote.preferences as { schemaVersion?: unknown }).schemaVersion);
    // A newer client owns that document: never overwrite it with ours from this engine.
    if (Number.isInteger(remoteSchema) && remoteSchema > 15) this.fullPushAllowed = false;

    const meta = this.meta;
    if (meta.dirtySections.length > 0 && this.localIsNewer(meta.localUpdatedAt, remote.updatedAt)) {
      await this.flushNow();
      return;
    }
    this.store.replaceAll(normalizePreferences(remote.preferences), 'sync');
    this.markSettled(counts);
  }

  private localIsNewer(local: string | null, remote: string | null): boolean {
    if (local === null) return false;
    if (remote === null) return true;
    return Date.parse(local) > Date.parse(remote);
  }

  /** Every section counts as settled except those marked again since `counts` was read. */
  private markSettled(counts: SectionCounts): void {
    this.updateMeta((meta) => ({
      ...meta,
      dirtySections: unsettled(meta, counts, PREFERENCE_SECTIONS),
      lastSyncedAt: this.isoNow,
    }));
  }

  private onChange(change: PreferencesChange): void {
    if (change.origin !== 'local' || !this.enabled) return;
    this.updateMeta((meta) => {
      const sectionChanges = { ...meta.sectionChanges };
      for (const section of change.sections) sectionChanges[section] = (sectionChanges[section] ?? 0) + 1;
      return {
        ...meta,
        dirtySections: [
          ...meta.dirtySections,
          ...change.sections.filter((s) => !meta.dirtySections.includes(s)),
        ],
        localUpdatedAt: this.isoNow,
        sectionChanges,
      };
    });
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const send = () => this.flushNow().catch((error: unknown) => this.onSyncError?.(error));
    if (change.imported) {
      void send();
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      void send();
    }, this.debounceMs);
  }
}
