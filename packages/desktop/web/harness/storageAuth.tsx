// The real provider connection hook for one account, with a button per provider (a pop-up needs a click).
import * as providers from '@versari/core/storage/providers/index.ts';
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';

const current: { auth?: providers.StorageProviderAuth } = {};

function Connections({ accountId }: { accountId: string }) {
  const auth = providers.useStorageProviderAuth(accountId);
  useEffect(() => {
    current.auth = auth;
  });
  return (
    <div className="harness-storage">
      {providers.CLOUD_PROVIDERS.map((provider) => (
        <div key={provider}>
          <button
            type="button"
            data-testid={`connect-${provider}`}
            onClick={() => void auth.authenticate(provider)}
          >
            Connect {provider}
          </button>
          <output data-testid={`status-${provider}`}>{auth.authStatuses[provider] ?? ''}</output>
          <output data-testid={`error-${provider}`}>{auth.authErrors[provider] ?? ''}</output>
        </div>
      ))}
    </div>
  );
}

export function mountStorageAuth(accountId: string) {
  const container = document.createElement('div');
  document.body.append(container);
  createRoot(container).render(<Connections accountId={accountId} />);
  return { auth: () => current.auth };
}
