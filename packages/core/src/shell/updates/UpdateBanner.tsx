// The update banner near the bottom of the window: a found update with its install, or the notice that the
// service no longer takes this version. It never blocks the application.
import { X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';

import { setUpgradeRequiredHandler } from '../../api/handlers';
import type { UpdaterSnapshot } from './store';
import {
  installUpdate,
  markUpgradeRequired,
  openDownloadPage,
  openManualDownload,
  startUpdateSchedule,
  useUpdaterState,
} from './page-store';
import {
  DOWNLOAD_LATEST,
  INSTALLED,
  INSTALLING,
  NO_LONGER_SUPPORTED,
  downloadingLine,
  failureLine,
  versionLine,
} from './texts';

import './updates.css';

function Button({ primary, label, onClick }: { primary?: boolean; label: string; onClick(): void }) {
  return (
    <button
      type="button"
      className={primary ? 'update-banner__btn update-banner__btn--primary' : 'update-banner__btn'}
      onClick={onClick}
    >
      {label}
    </button>
  );
}

/**
 * What the banner tells at a time. Dismissing hides that; news (a failure, the end of an install, a newer or now
 * required version) shows again. A download and its install are one piece of news.
 */
function shownKey({ update, upgradeRequired, installState }: UpdaterSnapshot): string {
  const phase = installState === 'downloading' || installState === 'installing' ? 'busy' : installState;
  return JSON.stringify([upgradeRequired, update?.version ?? null, update?.required ?? null, phase]);
}

function Banner({
  role,
  children,
  onDismiss,
}: {
  role: 'alert' | 'status';
  children: ReactNode;
  onDismiss(): void;
}) {
  return (
    <div className="update-banner" role={role}>
      {children}
      <button
        type="button"
        className="update-banner__dismiss"
        aria-label="Dismiss"
        title="Dismiss"
        onClick={onDismiss}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

export function UpdateBanner() {
  const state = useUpdaterState();
  // Not stored: a newer version, or a new start, shows again.
  const [laterVersion, setLaterVersion] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState<string | null>(null);

  useEffect(() => {
    const stop = startUpdateSchedule();
    setUpgradeRequiredHandler(markUpgradeRequired);
    return () => {
      stop();
      setUpgradeRequiredHandler(null);
    };
  }, []);

  const { update, installState } = state;
  const key = shownKey(state);
  if (dismissed === key) return null;
  const dismiss = () => setDismissed(key);
  if (!update) {
    if (!state.upgradeRequired) return null;
    return (
      <Banner role="alert" onDismiss={dismiss}>
        <span className="update-banner__text">{NO_LONGER_SUPPORTED}</span>
        <Button primary label={DOWNLOAD_LATEST} onClick={openDownloadPage} />
      </Banner>
    );
  }
  if (installState === 'idle' && !update.required && laterVersion === update.version) return null;

  const later = update.required ? null : (
    <Button
      label="Later"
      onClick={() => {
        setLaterVersion(update.version);
        dismiss();
      }}
    />
  );
  const install = () => void installUpdate();
  switch (installState) {
    case 'idle':
      return (
        <Banner role="status" onDismiss={dismiss}>
          <span className="update-banner__text">{versionLine(update)}</span>
          <Button primary label="Update now" onClick={install} />
          {later}
        </Banner>
      );
    case 'downloading':
      return (
        <Banner role="status" onDismiss={dismiss}>
          <span className="update-banner__text">{downloadingLine('Downloading update', state)}</span>
        </Banner>
      );
    case 'installing':
      return (
        <Banner role="status" onDismiss={dismiss}>
          <span className="update-banner__text">{INSTALLING}</span>
        </Banner>
      );
    case 'installed':
      return (
        <Banner role="status" onDismiss={dismiss}>
          <span className="update-banner__text">{INSTALLED}</span>
        </Banner>
      );
    case 'error':
      return (
        <Banner role="alert" onDismiss={dismiss}>
          <span className="update-banner__text">{failureLine('Install failed', state.installError)}</span>
          {update.installable ? (
            <>
              <Button primary label="Retry" onClick={install} />
              {update.manualDownloadUrl ? (
                <Button label="Download manually" onClick={openManualDownload} />
              ) : null}
            </>
          ) : (
            <Button primary label={DOWNLOAD_LATEST} onClick={openDownloadPage} />
          )}
          {later}
        </Banner>
      );
  }
}
