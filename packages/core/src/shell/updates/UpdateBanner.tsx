// The update banner near the bottom of the window: a found update with its install, or the notice that the
// service no longer takes this version. It never blocks the application.
import { useEffect, useState } from 'react';

import { setUpgradeRequiredHandler } from '../../api/handlers';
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

export function UpdateBanner() {
  const state = useUpdaterState();
  // Not stored: a newer version, or a new start, shows again.
  const [laterVersion, setLaterVersion] = useState<string | null>(null);

  useEffect(() => {
    const stop = startUpdateSchedule();
    setUpgradeRequiredHandler(markUpgradeRequired);
    return () => {
      stop();
      setUpgradeRequiredHandler(null);
    };
  }, []);

  const { update, installState } = state;
  if (!update) {
    if (!state.upgradeRequired) return null;
    return (
      <div className="update-banner" role="alert">
        <span className="update-banner__text">{NO_LONGER_SUPPORTED}</span>
        <Button primary label={DOWNLOAD_LATEST} onClick={openDownloadPage} />
      </div>
    );
  }
  if (installState === 'idle' && !update.required && laterVersion === update.version) return null;

  const later = update.required ? null : (
    <Button label="Later" onClick={() => setLaterVersion(update.version)} />
  );
  const install = () => void installUpdate();
  switch (installState) {
    case 'idle':
      return (
        <div className="update-banner" role="status">
          <span className="update-banner__text">{versionLine(update)}</span>
          <Button primary label="Update now" onClick={install} />
          {later}
        </div>
      );
    case 'downloading':
      return (
        <div className="update-banner" role="status">
          <span className="update-banner__text">{downloadingLine('Downloading update', state)}</span>
        </div>
      );
    case 'installing':
      return (
        <div className="update-banner" role="status">
          <span className="update-banner__text">{INSTALLING}</span>
        </div>
      );
    case 'installed':
      return (
        <div className="update-banner" role="status">
          <span className="update-banner__text">{INSTALLED}</span>
        </div>
      );
    case 'error':
      return (
        <div className="update-banner" role="alert">
          <span className="update-banner__text">{failureLine('Install failed', state.installError)}</span>
          <Button primary label="Retry" onClick={install} />
          {update.manualDownloadUrl ? (
            <Button label="Download manually" onClick={openManualDownload} />
          ) : null}
          {later}
        </div>
      );
  }
}
