// The page a storage provider sends the pop-up back to: it hands the answer to the opener and says how it went.
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';

import {
  callbackMessage,
  callbackOutcome,
  deliverCallbackMessage,
  type CallbackOutcome,
} from '@versari/core/storage/providers/oauthCallback.ts';
import type { OAuthCodeMessage } from '@versari/core/storage/providers/oauthPopup.ts';

const CLOSE_AFTER_MS = 2000;

const box: React.CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  minHeight: '100vh',
  gap: '8px',
  padding: '24px',
  boxSizing: 'border-box',
  textAlign: 'center',
};

function Callback({ message, outcome }: { message: OAuthCodeMessage; outcome: CallbackOutcome }) {
  useEffect(() => {
    if (outcome !== 'code') return undefined;
    const timer = setTimeout(() => window.close(), CLOSE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [outcome]);

  if (outcome === 'error') {
    return (
      <main style={box} className="oauth-callback oauth-callback--error" role="alert">
        <div style={{ fontSize: '40px', color: '#ff6b6b' }}>✕</div>
        <h1 style={{ margin: 0, fontSize: '20px' }}>Authorization failed</h1>
        <p style={{ margin: 0, color: '#ff8b8b' }}>{message.error}</p>
      </main>
    );
  }
  if (outcome === 'code') {
    return (
      <main style={box} className="oauth-callback oauth-callback--done" role="status">
        <div style={{ fontSize: '40px', color: '#3ddc84' }}>✓</div>
        <h1 style={{ margin: 0, fontSize: '20px' }}>Connected!</h1>
        <p style={{ margin: 0 }}>You can close this window. Returning to Versari…</p>
      </main>
    );
  }
  return (
    <main style={box} className="oauth-callback" role="status">
      <div style={{ fontSize: '40px' }}>⏳</div>
      <h1 style={{ margin: 0, fontSize: '20px' }}>
        {outcome === 'nothing' ? 'Nothing to do' : 'Connecting…'}
      </h1>
      <p style={{ margin: 0 }}>
        {outcome === 'nothing'
          ? 'No authorization code was found in this URL.'
          : 'Completing authorization with your storage provider.'}
      </p>
    </main>
  );
}

// The page's own markup says "Connecting…" until the answer has been handed on.
const message = callbackMessage(window.location.search);
deliverCallbackMessage(message);
const container = document.getElementById('root');
if (container)
  createRoot(container).render(<Callback message={message} outcome={callbackOutcome(message)} />);
