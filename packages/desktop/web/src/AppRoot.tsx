// Signed out: the sign-in screen. Signed in: the account's gate, and inside it the application.
import { useCallback } from 'react';

import { queryClient } from '@versari/core/api/index.ts';
import { ErrorBoundary } from '@versari/core/shell/dialogs/index.ts';
import { LoginScreen, useAuth } from '@versari/core/shell/session/index.ts';
import { AccountSyncGate } from '@versari/core/sync/AccountSyncGate.tsx';

import { App } from './App';

export function AppRoot() {
  const { user, rememberMe, login, logout } = useAuth();
  // No cached answer of this account outlives its session.
  const onSignedOut = useCallback(() => {
    logout();
    queryClient.clear();
  }, [logout]);
  if (!user) return <LoginScreen onLogin={login} defaultRememberMe={rememberMe} />;
  return (
    <ErrorBoundary>
      <AccountSyncGate accountId={user.id} onSignedOut={onSignedOut}>
        <App accountId={user.id} />
      </AccountSyncGate>
    </ErrorBoundary>
  );
}
