// Runs one preferences sync engine for the signed-in account while its preferences are bound.

import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

import { parseProcedureResult, trpcClient } from '../api';
import { getPreferencesStore } from '../prefs/binding';
import { usePreferencesBinding } from '../prefs/react';
import type { PreferencesStore } from '../prefs/store';
import { preferencesMetaKey } from '../storage/accountScope';
import { readLocal, writeLocal } from '../storage/localStore';
import { PreferencesSyncEngine, type PreferencesSyncTransport } from './prefsSyncEngine';
import { createSyncErrorLimiter } from './syncErrorLimiter';

export const ANOTHER_ACCOUNT = "The server answered for another account's session";
export const STORE_NO_LONGER_BOUND = 'The settings store is no longer bound to this account';

/** One per page, shared by every engine. */
const settingsSyncFailed = createSyncErrorLimiter(
  'Settings sync failed — changes will retry when back online',
);

export function preferencesTransport(
  accountId: string,
  store: PreferencesStore,
  client: typeof trpcClient = trpcClient,
): PreferencesSyncTransport {
  const ensureBound = () => {
    if (getPreferencesStore() !== store) throw new Error(STORE_NO_LONGER_BOUND);
  };
  return {
    async fetchRemote() {
      const answer = await client.user.getProfile.query();
      if (!answer) return null;
      // Checked before anything is compared or applied: an answer the page cannot read changes nothing.
      const profile = parseProcedureResult('user.getProfile', answer);
      if (profile.id !== accountId) throw new Error(ANOTHER_ACCOUNT);
      return {
        preferences: profile.preferences ?? null,
        updatedAt: profile.preferencesUpdatedAt || null,
      };
    },
    async patchRemote(patch) {
      ensureBound();
      await client.user.patchPreferences.mutate(patch as never);
    },
    async pushRemote(document) {
      ensureBound();
      await client.user.updatePreferences.mutate(document as never);
    },
  };
}

export function usePreferencesSync(accountId: string | null): () => Promise<void> {
  const binding = usePreferencesBinding();
  const engineRef = useRef<PreferencesSyncEngine | null>(null);
  // Updated before passive clean-ups run, so a clean-up can tell an account switch from going away.
  const accountRef = useRef(accountId);
  useLayoutEffect(() => {
    accountRef.current = accountId;
  }, [accountId]);

  useEffect(() => {
    if (!accountId || binding.accountId !== accountId) return undefined;
    const store = binding.store;
    const bound = () => getPreferencesStore() === store;
    const metaName = preferencesMetaKey(accountId);
    const engine = new PreferencesSyncEngine({
      store,
      transport: preferencesTransport(accountId, store),
      metaStorage: {
        load: () => readLocal(metaName),
        save: (text) => {
          if (bound()) writeLocal(metaName, text);
        },
      },
      onSyncError: settingsSyncFailed,
    });
    engineRef.current = engine;
    engine.start().catch(() => undefined);

    const onBeforeUnload = () => {
      if (bound()) engine.flushOnExit();
    };
    const onOnline = () => void engine.reconcile().catch(() => undefined);
    window.addEventListener('beforeunload', onBeforeUnload);
    window.addEventListener('online', onOnline);
    return () => {
      window.removeEventListener('beforeunload', onBeforeUnload);
      window.removeEventListener('online', onOnline);
      // Going away rather than switching accounts: send what is pending, as on closing the window.
      if (accountRef.current === accountId && bound()) engine.flushOnExit();
      engine.stop();
      if (engineRef.current === engine) engineRef.current = null;
    };
  }, [accountId, binding]);

  return useCallback(async () => {
    await engineRef.current?.flushNow().catch(() => undefined);
  }, []);
}
