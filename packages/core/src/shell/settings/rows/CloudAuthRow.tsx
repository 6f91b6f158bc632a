// The connection state of one storage provider, with the one action that state offers.
import { CircleAlert, CircleCheckBig, CircleSlash, LoaderCircle, LogIn, LogOut } from 'lucide-react';

import './cloud-auth.css';

export type CloudAuthStatus = 'idle' | 'authenticating' | 'authenticated' | 'error';

export interface CloudAuthRowProps {
  status: CloudAuthStatus;
  providerLabel: string;
  onConnect(): void;
  onDisconnect(): void;
  error?: string;
}

export function CloudAuthRow({ status, providerLabel, onConnect, onDisconnect, error }: CloudAuthRowProps) {
  let body;
  if (status === 'authenticated') {
    body = (
      <>
        <span className="cloud-auth-badge connected">
          <CircleCheckBig size={14} aria-hidden="true" /> Connected
        </span>
        <button type="button" className="cloud-auth-btn" onClick={onDisconnect}>
          <LogOut size={14} aria-hidden="true" /> Disconnect
        </button>
      </>
    );
  } else if (status === 'authenticating') {
    body = (
      <>
        <LoaderCircle size={14} className="cloud-auth-spinner" aria-hidden="true" />
        <span className="cloud-auth-label">Connecting to {providerLabel}…</span>
      </>
    );
  } else if (status === 'error') {
    body = (
      <>
        <span className="cloud-auth-badge error">
          <CircleAlert size={14} aria-hidden="true" /> Error
        </span>
        {error && (
          <span className="cloud-auth-error-msg" title={error}>
            {error}
          </span>
        )}
        <button type="button" className="cloud-auth-btn" onClick={onConnect}>
          Retry
        </button>
      </>
    );
  } else {
    body = (
      <>
        <span className="cloud-auth-badge idle">
          <CircleSlash size={14} aria-hidden="true" /> Not connected
        </span>
        <button type="button" className="cloud-auth-btn cloud-auth-btn-primary" onClick={onConnect}>
          <LogIn size={14} aria-hidden="true" /> Connect to {providerLabel}
        </button>
      </>
    );
  }
  return <div className="cloud-auth-row">{body}</div>;
}
