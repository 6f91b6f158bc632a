import { createContext, useContext, type ReactNode } from 'react';

import type { SyncAccount } from '../storage/openSyncAccount';

const AccountSyncContext = createContext<SyncAccount | null>(null);

/** Hands the opened account to the components below; the account gate renders it once the account is ready. */
export function AccountSyncProvider({ account, children }: { account: SyncAccount; children: ReactNode }) {
  return <AccountSyncContext.Provider value={account}>{children}</AccountSyncContext.Provider>;
}

export function useAccountSync(): SyncAccount {
  const account = useContext(AccountSyncContext);
  if (!account) throw new Error('useAccountSync must be used within an AccountSyncProvider');
  return account;
}
