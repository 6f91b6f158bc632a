// Answers of the service that the page cannot read are refused whole: nothing is written, the cursor stays.
import { describe, expect, test, vi } from 'vitest';

import { ServiceAnswerError, type trpcClient } from '../api';
import { defaultPreferences } from '../prefs/schema';
import { PreferencesStore } from '../prefs/store';
import { createOutboxStore } from '../storage/outboxStore';
import { createSongStore } from '../storage/songStore';
import { SyncDatabase, type Song } from '../storage/syncDatabase';
import { freshIndexedDb } from '../storage/testing';
import { EntitySyncEngine } from './engine';
import { PreferencesSyncEngine } from './prefsSyncEngine';
import { createSongTransport } from './songTransport';
import { preferencesTransport } from './usePreferencesSync';

const AT = '2026-12-01T10:00:00.000Z';
const record = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  title: id,
  lyrics: 'from the service',
  bpm: null,
  key: null,
  genre: null,
  metronomeSettings: null,
  createdAt: AT,
  updatedAt: AT,
  deletedAt: null,
  ...over,
});
const { updatedAt: _, ...withoutUpdatedAt } = record('song_bad');

const local: Song = {
  id: 'song_kept',
  title: 'Kept',
  lyrics: 'as stored here',
  createdAt: AT,
  updatedAt: AT,
  deletedAt: null,
};

describe('a pull answer the page cannot read', () => {
  // A good record beside the bad one: it is not written either.
  const good = record('song_kept', { lyrics: 'changed' });
  test.each([
    { name: 'a record without updatedAt', answer: { changed: [good, withoutUpdatedAt] } },
    {
      name: 'a record with a time that is no time',
      answer: { changed: [good, record('b', { updatedAt: 'soon' })] },
    },
    { name: 'a record whose id is a number', answer: { changed: [good, record('b', { id: 7 })] } },
    { name: 'a record without a title', answer: { changed: [good, record('b', { title: undefined })] } },
    { name: 'tombstones that are not a list', answer: { tombstoned: 'song_kept' } },
    { name: 'no next cursor', answer: { nextCursor: undefined } },
    { name: 'no list of changes', answer: { changed: undefined } },
  ])('$name: the pull rejects, nothing is written, the cursor stays', async ({ answer }) => {
    const db = new SyncDatabase('versari-sync:answers', freshIndexedDb());
    const store = createSongStore(db);
    await store.put(local, 'sync');
    await store.put({ ...local, id: 'song_edited', lyrics: 'unsent' }, 'local');
    const push = vi.fn();
    const transport = createSongTransport({
      procedures: {
        create: push,
        update: push,
        delete: push,
        listChangedSince: async () => ({
          changed: [good],
          tombstoned: ['song_kept'],
          nextCursor: 'v1.99',
          ...answer,
        }),
      } as never,
      errorCode: () => null,
      invalidate: () => {},
      versionPreferences: () => ({}),
    });
    let cursor: string | null = 'v1.1';
    const engine = new EntitySyncEngine({
      entityType: 'song',
      store,
      outbox: createOutboxStore(db),
      transport,
      cursorStorage: { load: () => cursor, save: (text) => void (cursor = text) },
    });
    for (const full of [false, true]) {
      await expect(engine.reconcile({ full })).rejects.toBeInstanceOf(ServiceAnswerError);
    }
    expect(cursor).toBe('v1.1');
    expect(await db.songs.toArray()).toEqual([
      { ...local, id: 'song_edited', lyrics: 'unsent', _dirty: 1 },
      { ...local, _dirty: 0 },
    ]);
    expect(push).not.toHaveBeenCalled();
    engine.stop();
  });
});

describe('a preferences answer the page cannot read', () => {
  const profile = { id: 'u1', emailVerified: true, preferences: {}, preferencesUpdatedAt: AT };
  test.each([
    { name: 'a time that is no time', answer: { ...profile, preferencesUpdatedAt: 'yesterday' } },
    { name: 'preferences that are a list', answer: { ...profile, preferences: [1, 2] } },
    { name: 'no account id', answer: { ...profile, id: undefined } },
    { name: 'no update time at all', answer: { ...profile, preferencesUpdatedAt: undefined } },
  ])('$name: the reconcile rejects and changes nothing', async ({ answer }) => {
    let text: string | null = null;
    const store = new PreferencesStore({ load: () => text, save: (next) => void (text = next) });
    store.updateSection('editor', { tabWidth: 8 });
    const before = store.getSnapshot();
    const client = {
      user: {
        getProfile: { query: async () => answer },
        patchPreferences: { mutate: vi.fn() },
        updatePreferences: { mutate: vi.fn() },
      },
    };
    let meta: string | null = null;
    const engine = new PreferencesSyncEngine({
      store,
      transport: preferencesTransport('u1', store, client as unknown as typeof trpcClient),
      metaStorage: { load: () => meta, save: (next) => void (meta = next) },
    });
    await expect(engine.reconcile()).rejects.toBeInstanceOf(ServiceAnswerError);
    expect(store.getSnapshot()).toBe(before);
    expect(store.getSnapshot()).not.toEqual(defaultPreferences());
    expect(meta).toBeNull();
    expect(client.user.updatePreferences.mutate).not.toHaveBeenCalled();
    engine.stop();
  });
});
