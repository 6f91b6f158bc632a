// The application's songs: read from the account database, written there first, carried to the service by the
// song engine.

import { useMutation } from '@tanstack/react-query';
import { TRPCClientError } from '@trpc/client';
import { useLiveQuery } from 'dexie-react-hooks';
import { useCallback, useEffect, useReducer, useRef } from 'react';

import {
  apiBaseUrl,
  queryClient as defaultQueryClient,
  onServiceAnswer,
  serviceClock,
  serviceErrorCode,
  trpcClient,
} from '../api';
import { purgeRecordingsForSongs } from '../audio/recordings';
import { getPreferencesStore } from '../prefs/binding';
import { notify } from '../shell/toasts/notify';
import { generateClientId } from '../storage/clientId';
import type { SyncAccount } from '../storage/openSyncAccount';
import type { MetronomeSettings, Song } from '../storage/syncDatabase';
import { TIMED_OUT, withTimeout } from '../storage/withTimeout';
import { useAccountSync } from './AccountSyncProvider';
import { EntitySyncEngine, type RetrySchedule } from './engine';
import { createOutboxLock, createPushLock } from './outboxLock';
import { createSyncErrorLimiter } from './syncErrorLimiter';
import { createSongTransport, type SongProcedures, type SongTransportDeps } from './songTransport';

export const SONG_SYNC_NOT_READY = 'Song sync is not ready yet';
export const SONG_NOT_FOUND_LOCALLY = 'Song not found locally';
const SYNC_FAILED = 'Song sync failed — changes will retry when back online';

export interface NewSongInput {
  /** Given when the caller must know it before the song exists, as an import that may be finished later. */
  id?: string;
  title: string;
  lyrics: string;
  bpm?: number;
  key?: string;
  genre?: string;
  metronomeSettings?: MetronomeSettings;
  projectId?: string;
}

export type CreatedSong = Omit<Song, '_initialProjectId'> & { projectIds: string[] };

/** Pulls what the service changed, then answers which of the given song ids this device holds. */
export type PullSongs = (ids: readonly string[]) => Promise<string[]>;

const ignore = () => undefined;

function serviceProcedures(): SongProcedures {
  return {
    create: (input) => trpcClient.song.create.mutate(input),
    update: (input) => trpcClient.song.update.mutate(input),
    delete: (input) => trpcClient.song.delete.mutate(input),
    listChangedSince: (input) => trpcClient.song.listChangedSince.query(input),
  };
}

function invalidateCached(procedure: string, input?: unknown): void {
  const path = procedure.split('.');
  void defaultQueryClient.invalidateQueries({ queryKey: input === undefined ? [path] : [path, { input }] });
}

export const heldMessage = (title: string, reason: string) => `“${title}” could not be sent: ${reason}`;

export const conflictMessage = (title: string) =>
  `"${title}" changed elsewhere — both edits were saved. Open Version History to compare.`;

export const mergedMessage = (title: string) =>
  `"${title}" changed on another device at the same time. Both edits are now in the song.`;

/** A cheap call that answers whether the service is reachable; never a push. */
export type ServiceProbe = () => Promise<boolean>;

export interface ServiceWatch {
  probe: ServiceProbe;
  /** How often an unreachable service is asked whether it is back. */
  probeEveryMs: number;
  /** How often what other devices saved is pulled while the service answers. */
  pullEveryMs: number;
}

const probeService: ServiceProbe = async () => {
  try {
    const answer = await withTimeout(fetch(`${apiBaseUrl}/healthz`, { cache: 'no-store' }), 5000);
    return answer !== TIMED_OUT && answer.ok;
  } catch {
    return false;
  }
};

export const defaultServiceWatch: ServiceWatch = {
  probe: probeService,
  probeEveryMs: 5000,
  pullEveryMs: 15_000,
};

export interface SongSyncDeps extends SongTransportDeps {
  watch: Partial<ServiceWatch>;
  retry: Partial<RetrySchedule>;
}

/**
 * While the service is unreachable it is probed, so work waiting out a long backoff goes as soon as it is back;
 * while it answers, a cursor pull now and then brings in what other devices saved, so an open song shows it.
 */
function watchService(engine: EntitySyncEngine, watch: ServiceWatch): () => void {
  let sincePull = 0;
  let probing = false;
  const timer = setInterval(() => {
    if (engine.isWaitingOnService()) {
      if (probing) return;
      probing = true;
      void watch
        .probe()
        .then((up) => {
          if (up) engine.retryNow();
        })
        .catch(ignore)
        .finally(() => (probing = false));
      return;
    }
    sincePull += watch.probeEveryMs;
    if (sincePull < watch.pullEveryMs) return;
    sincePull = 0;
    engine.reconcile({ full: false }).catch(ignore);
  }, watch.probeEveryMs);
  return () => clearInterval(timer);
}

/** Builds one account's song engine with its transport; `close` tears it down. */
export function setUpSongSync(
  account: SyncAccount,
  deps: Partial<SongSyncDeps> = {},
): { engine: EntitySyncEngine; close(): void } {
  let closed = false;
  const transport = createSongTransport({
    procedures: deps.procedures ?? serviceProcedures(),
    errorCode: deps.errorCode ?? serviceErrorCode,
    invalidate: deps.invalidate ?? invalidateCached,
    versionPreferences: deps.versionPreferences ?? (() => getPreferencesStore().getSnapshot().versions),
    purgeRecordings: deps.purgeRecordings ?? purgeRecordingsForSongs,
  });
  const engine = new EntitySyncEngine({
    entityType: 'song',
    store: account.stores.songStore,
    outbox: account.stores.outboxStore,
    transport,
    cursorStorage: account.songCursorStorage,
    lock: createOutboxLock(account.accountId),
    pushLock: createPushLock(account.accountId),
    onSyncError: createSyncErrorLimiter(SYNC_FAILED, Date.now, () => closed),
    onConflict: ({ serverRecord, merged }) =>
      notify('info', (merged ? mergedMessage : conflictMessage)(serverRecord.title)),
    // A refused change is said out loud: otherwise the next full pull would replace the refused text silently.
    // A late-refused create keeps its row, so the lyrics stay on the device.
    onRejected: ({ message }) => notify('info', message),
    onHeld: ({ title, reason }) => notify('syncError', heldMessage(title, reason)),
    ...(deps.retry ? { retry: deps.retry } : {}),
  });
  account.engines.set('song', engine);
  engine.start().catch(ignore);

  const onBeforeUnload = () => void engine.flushNow().catch(ignore);
  const onOnline = () => void engine.reconcile({ full: false }).catch(ignore);
  const win = typeof window === 'undefined' ? null : window;
  win?.addEventListener('beforeunload', onBeforeUnload);
  win?.addEventListener('online', onOnline);
  const stopListening = onServiceAnswer(() => engine.retryNow());
  const stopWatching = watchService(engine, { ...defaultServiceWatch, ...deps.watch });

  return {
    engine,
    close() {
      closed = true;
      transport.close();
      win?.removeEventListener('beforeunload', onBeforeUnload);
      win?.removeEventListener('online', onOnline);
      stopListening();
      stopWatching();
      engine.stop();
      account.engines.delete('song', engine);
    },
  };
}

function refusalError(code: string, message: string): TRPCClientError<never> {
  return TRPCClientError.from({ error: { code: -32600, message, data: { code } } });
}

export function useSongSync(deps: Partial<SongSyncDeps> = {}) {
  const account = useAccountSync();
  const engineRef = useRef<EntitySyncEngine | null>(null);
  const depsRef = useRef(deps);

  useEffect(() => {
    const sync = setUpSongSync(account, depsRef.current);
    engineRef.current = sync.engine;
    return () => {
      if (engineRef.current === sync.engine) engineRef.current = null;
      sync.close();
    };
  }, [account]);

  /**
   * Saves by number: a song saved is pending from the moment its save resolves, until a read of the outbox that
   * began after it, so the status never says "Saved" from a read made before the change was queued.
   */
  const saves = useRef({ count: 0, byId: new Map<string, number>() });
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const songs = useLiveQuery(() => account.stores.songStore.list(), [account]);
  const outbox = useLiveQuery(async () => {
    const readAfter = saves.current.count;
    const entries = await account.db.outbox.toArray();
    const held = new Map<string, string>();
    for (const entry of entries) if (entry.heldReason) held.set(entry.entityId, entry.heldReason);
    return { pending: new Set(entries.map((entry) => entry.entityId)), held, readAfter };
  }, [account]);

  const removeLocally = useCallback(
    async (id: string) => {
      await account.stores.songStore.purgeLocal(id).catch(ignore);
      void (depsRef.current.purgeRecordings ?? purgeRecordingsForSongs)([id]);
    },
    [account],
  );

  const createMutation = useMutation({
    networkMode: 'always',
    mutationFn: async (input: NewSongInput): Promise<CreatedSong> => {
      const engine = engineRef.current;
      if (!engine) throw new Error(SONG_SYNC_NOT_READY);
      // Edits are stamped in the service's time, so that this device's clock does not decide conflicts.
      const at = new Date(serviceClock.now()).toISOString();
      const record: Song = {
        id: input.id ?? generateClientId('song'),
        title: input.title,
        lyrics: input.lyrics,
        createdAt: at,
        updatedAt: at,
        deletedAt: null,
      };
      if (input.bpm !== undefined) record.bpm = input.bpm;
      if (input.key !== undefined) record.key = input.key;
      if (input.genre !== undefined) record.genre = input.genre;
      if (input.metronomeSettings !== undefined) record.metronomeSettings = input.metronomeSettings;
      if (input.projectId !== undefined) record._initialProjectId = input.projectId;
      await engine.create(record);
      const result = await engine.flushNow().catch(() => null);
      // A push already under way may have carried the create: its refusal counts the same.
      const refusal =
        result?.rejected.find((r) => r.entityId === record.id) ?? engine.takeRefusedCreate(record.id);
      if (refusal) {
        await removeLocally(record.id);
        throw refusalError(refusal.code, refusal.message);
      }
      const { _initialProjectId: _, ...song } = record;
      return { ...song, projectIds: input.projectId ? [input.projectId] : [] };
    },
  });

  const deleteMutation = useMutation({
    networkMode: 'always',
    mutationFn: async ({ id }: { id: string }) => {
      const engine = engineRef.current;
      if (!engine) throw new Error(SONG_SYNC_NOT_READY);
      await engine.delete(id);
      return { id };
    },
  });

  const updateSong = useCallback(
    async (id: string, changes: Partial<Omit<Song, 'id'>>, baseUpdatedAt?: string) => {
      const engine = engineRef.current;
      if (!engine) throw new Error(SONG_SYNC_NOT_READY);
      const row = await account.stores.songStore.get(id);
      if (!row) throw new Error(SONG_NOT_FOUND_LOCALLY);
      await engine.update(
        { ...row, ...changes, id, updatedAt: new Date(serviceClock.now()).toISOString() },
        baseUpdatedAt,
      );
      saves.current.count += 1;
      saves.current.byId.set(id, saves.current.count);
      rerender();
    },
    [account],
  );

  const reconcile = useCallback(async () => {
    await engineRef.current?.reconcile({ full: false });
  }, []);

  /** Pushes what waits, for at most `budgetMs`; never rejects. The window's close gives the push this long. */
  const pushWithin = useCallback(async (budgetMs: number) => {
    const engine = engineRef.current;
    if (engine) await withTimeout(engine.flushNow().catch(ignore), budgetMs);
  }, []);

  /** Resolves once what waits for the service has been pushed; rejects when it could not be sent. */
  const flushOutbox = useCallback(async () => {
    const engine = engineRef.current;
    if (!engine) throw new Error(SONG_SYNC_NOT_READY);
    await engine.flushNow();
  }, []);

  /**
   * Pulls what the service changed (songs it made or restored itself), then answers which of `ids` this device
   * now holds; rejects when the pull failed.
   */
  const pullSongs: PullSongs = useCallback(
    async (ids: readonly string[]) => {
      const engine = engineRef.current;
      if (!engine) throw new Error(SONG_SYNC_NOT_READY);
      await engine.pullNow();
      const rows = await Promise.all(ids.map((id) => account.stores.songStore.get(id)));
      return ids.filter((_, i) => rows[i] !== undefined && rows[i].deletedAt === null);
    },
    [account],
  );

  /** Whether this device holds the song, has it deleted, or never had it. */
  const localSongState = useCallback(
    async (id: string): Promise<'here' | 'deleted' | 'absent'> => {
      const row = await account.stores.songStore.get(id);
      if (!row) return 'absent';
      return row.deletedAt === null ? 'here' : 'deleted';
    },
    [account],
  );

  const removeImportedRecordingsIfPurged = useCallback(
    async (id: string) => {
      try {
        if (await account.db.songs.get(id)) return false;
        await (depsRef.current.purgeRecordings ?? purgeRecordingsForSongs)([id]);
        return true;
      } catch {
        return false;
      }
    },
    [account],
  );

  const list = songs ?? [];
  return {
    songs: list,
    isLoading: songs === undefined,
    createSong: createMutation.mutateAsync,
    updateSong,
    getSong: (id: string) => list.find((song) => song.id === id),
    isSyncPending: (id: string) =>
      (outbox?.pending.has(id) ?? false) || (saves.current.byId.get(id) ?? 0) > (outbox?.readAfter ?? 0),
    /** Why the service could not take this song's last change, while it waits to be sent again. */
    sendProblem: (id: string): string | undefined => outbox?.held.get(id),
    pushWithin,
    flushOutbox,
    pullSongs,
    reconcile,
    removeImportedRecordingsIfPurged,
    localSongState,
    createMutation,
    deleteMutation,
  };
}
