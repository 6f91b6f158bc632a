// A test-only page: the real account gate around a small application with create, edit, sign-out and wipe
// buttons. The account and token come from the address: ?account=<id>&token=<token>[&nolocks=1].

import { setAuthToken } from '@versari/core/api/index.ts';
import { listRecordingsForSong, putRecording } from '@versari/core/audio/recordings.ts';
import type { Song } from '@versari/core/storage/syncDatabase.ts';
import { AccountSyncGate, useAccountSignOut } from '@versari/core/sync/AccountSyncGate.tsx';
import { useAccountSync } from '@versari/core/sync/AccountSyncProvider.tsx';
import { setUpSongSync } from '@versari/core/sync/useSongSync.ts';
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import { buildQuarantineRecords, readLegacySnapshot } from '@versari/core/sync/legacy-migration.ts';
import { QuarantineDatabase, writeQuarantineRecords } from '@versari/core/sync/quarantine-db.ts';

import {
  seedLegacyDatabase,
  seedManyLegacyChanges,
  writeLegacyCreate,
  type LegacySeedTimes,
} from './legacy-seed';

const params = new URLSearchParams(window.location.search);
if (params.get('nolocks'))
  Object.defineProperty(navigator, 'locks', { value: undefined, configurable: true });
setAuthToken(params.get('token'));
const accountId = params.get('account') ?? '';

export interface LifecyclePage {
  signedOut: number;
  save(id: string, lyrics: string): Promise<void>;
  /** Stores one voice recording for the song. */
  record(songId: string): Promise<void>;
  recordingCount(songId: string): Promise<number>;
}

const page: LifecyclePage = {
  signedOut: 0,
  save: () => Promise.reject(new Error('The application is not shown')),
  record: (songId) =>
    putRecording({
      id: `rec_${songId}_${Date.now()}`,
      songId,
      label: 'Take 1',
      blob: new Blob(['RIFF'], { type: 'audio/wav' }),
      duration: 1,
      createdAt: new Date().toISOString(),
    }),
  recordingCount: async (songId) => (await listRecordingsForSong(songId)).length,
};

function Application() {
  const account = useAccountSync();
  const { signOut, wipeAndSignOut } = useAccountSignOut();
  const [saved, setSaved] = useState(0);
  useEffect(() => {
    const songs = setUpSongSync(account, { invalidate: () => {} });
    page.save = async (id, lyrics) => {
      const existing = await account.db.songs.get(id);
      const at = new Date().toISOString();
      const song: Song = existing
        ? { ...existing, lyrics, updatedAt: at }
        : { id, title: id, lyrics, createdAt: at, updatedAt: at, deletedAt: null };
      await (existing ? songs.engine.update(song) : songs.engine.create(song));
      setSaved((n) => n + 1);
    };
    return () => songs.close();
  }, [account]);
  return (
    <div className="app" data-saved={saved}>
      <p>ready:{account.accountId}</p>
      <button type="button" id="create" onClick={() => void page.save(`song_${Date.now()}`, 'new lyrics')}>
        Create
      </button>
      <button type="button" id="sign-out" onClick={() => void signOut()}>
        Sign out
      </button>
      <button type="button" id="wipe" onClick={() => void wipeAndSignOut()}>
        Wipe
      </button>
    </div>
  );
}

function Root() {
  const [signedOut, setSignedOut] = useState(false);
  if (signedOut) return <p id="signed-out">signed out</p>;
  return (
    <AccountSyncGate
      accountId={accountId}
      onSignedOut={() => {
        page.signedOut += 1;
        setSignedOut(true);
      }}
    >
      <Application />
    </AccountSyncGate>
  );
}

/** Without an account the page only seeds and holds the legacy database, standing in for an older window. */
export interface LegacyWindow {
  seed(times: LegacySeedTimes): Promise<void>;
  /** Creates a song through the held connection (after `seed`), queued at the given device time. */
  create(id: string, at: string): Promise<void>;
  close(): void;
  /** Seeds `count` dirty rows and entries, then times one migration pass: its read and its quarantine write. */
  timePass(count: number): Promise<{ readMs: number; writeMs: number; records: number }>;
}

let legacyConnection: IDBDatabase | null = null;
const legacy: LegacyWindow = {
  seed: async (times) => {
    legacyConnection = await seedLegacyDatabase(times);
  },
  create: async (id, at) => {
    if (!legacyConnection) throw new Error('The legacy database is not held');
    await writeLegacyCreate(legacyConnection, id, at, 3);
  },
  close: () => legacyConnection?.close(),
  timePass: async (count) => {
    await seedManyLegacyChanges(count);
    const started = performance.now();
    const snapshot = await readLegacySnapshot();
    const read = performance.now();
    if (snapshot === 'absent') throw new Error('The seeded database is missing');
    const records = buildQuarantineRecords(snapshot, new Date().toISOString());
    const quarantine = new QuarantineDatabase();
    await writeQuarantineRecords(quarantine, records);
    quarantine.close();
    return { readMs: read - started, writeMs: performance.now() - read, records: records.length };
  },
};

declare global {
  interface Window {
    lifecycle: LifecyclePage;
    legacy: LegacyWindow;
  }
}

window.lifecycle = page;
window.legacy = legacy;
if (accountId !== '') createRoot(document.getElementById('root')!).render(<Root />);
else document.getElementById('root')!.dataset.legacy = 'true';
