// The settings dialog's Updates page: the installed version, a check on demand, the found update with its
// install, and the way to the log folder.
import { useEffect, useState } from 'react';

import { channelDisplayLabel, DISTRIBUTION_CHANNEL } from '../../api/clientHeader';
import { SettingsSectionHeader } from '../settings/rows/SettingsRow';
import {
  checkForUpdate,
  installUpdate,
  installedVersion,
  openDownloadPage,
  openLogFolder,
  openManualDownload,
  useUpdaterState,
} from './page-store';
import type { UpdaterSnapshot } from './store';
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

function StatusLines({ state }: { state: UpdaterSnapshot }) {
  const { checkState, upgradeRequired } = state;
  return (
    <>
      {checkState === 'checking' || checkState === 'idle' ? (
        <p className="updates-panel__status">
          <span className="updates-panel__spinner" aria-hidden="true" />
          Checking for updates…
        </p>
      ) : null}
      {checkState === 'up-to-date' && !upgradeRequired ? (
        <p className="updates-panel__status">
          <span className="updates-panel__check" aria-hidden="true" />
          You’re up to date.
        </p>
      ) : null}
      {upgradeRequired && checkState !== 'checking' && checkState !== 'idle' ? (
        <div className="updates-panel__alert" role="alert">
          <span>{NO_LONGER_SUPPORTED}</span>
          <button type="button" className="updates-panel__btn" onClick={openDownloadPage}>
            {DOWNLOAD_LATEST}
          </button>
        </div>
      ) : null}
      {checkState === 'error' ? (
        <div className="updates-panel__alert" role="alert">
          {failureLine('Couldn’t check for updates', state.checkError)}
        </div>
      ) : null}
    </>
  );
}

function FoundPanel({ state }: { state: UpdaterSnapshot }) {
  const update = state.update!;
  const { installState } = state;
  return (
    <div className="updates-panel">
      <p className="updates-panel__title">{versionLine(update)}</p>
      {update.body ? <pre className="updates-panel__body">{update.body}</pre> : null}
      {installState === 'error' ? (
        <div className="updates-panel__alert" role="alert">
          {update.installable
            ? `${failureLine('Install failed', state.installError)} Try again, or download the latest release manually.`
            : failureLine('Install failed', state.installError)}
        </div>
      ) : null}
      {installState === 'error' && !update.installable ? (
        <div className="updates-panel__actions">
          <button
            type="button"
            className="updates-panel__btn updates-panel__btn--primary"
            onClick={openDownloadPage}
          >
            {DOWNLOAD_LATEST}
          </button>
        </div>
      ) : installState === 'idle' || installState === 'error' ? (
        <div className="updates-panel__actions">
          <button
            type="button"
            className="updates-panel__btn updates-panel__btn--primary"
            onClick={() => void installUpdate()}
          >
            {installState === 'error' ? 'Retry' : 'Download & Install'}
          </button>
          {installState === 'error' && update.manualDownloadUrl ? (
            <button type="button" className="updates-panel__btn" onClick={openManualDownload}>
              Download manually
            </button>
          ) : null}
        </div>
      ) : null}
      {installState === 'downloading' ? (
        <p className="updates-panel__status">{downloadingLine('Downloading', state)}</p>
      ) : null}
      {installState === 'installing' ? <p className="updates-panel__status">{INSTALLING}</p> : null}
      {installState === 'installed' ? <p className="updates-panel__status">{INSTALLED}</p> : null}
    </div>
  );
}

export function UpdatesPage() {
  const state = useUpdaterState();
  const [version, setVersion] = useState<string | null>(null);
  const [logError, setLogError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void installedVersion().then((v) => {
      if (live) setVersion(v);
    });
    void checkForUpdate();
    return () => {
      live = false;
    };
  }, []);

  const showLogFolder = () => {
    setLogError(null);
    openLogFolder().catch((error: unknown) => {
      setLogError(error instanceof Error ? error.message : String(error));
    });
  };

  return (
    <div className="updates-page">
      <SettingsSectionHeader title="Updates" />
      <p className="updates-page__version">
        {`Current version: ${version ?? '—'} (${channelDisplayLabel(DISTRIBUTION_CHANNEL)})`}
      </p>
      {state.update ? <FoundPanel state={state} /> : <StatusLines state={state} />}
      <button
        type="button"
        className="updates-panel__btn"
        disabled={state.checkState === 'checking'}
        onClick={() => void checkForUpdate()}
      >
        Check for Updates
      </button>
      <h4 className="updates-page__subheading">Troubleshooting</h4>
      <p className="updates-page__note">
        The app keeps a log of what it does (errors, updates, transcription timing; never your lyrics or
        recordings) on this computer. Nothing is sent anywhere unless you share it with us.
      </p>
      <button type="button" className="updates-panel__btn" onClick={showLogFolder}>
        Open log folder
      </button>
      {logError ? (
        <div className="updates-panel__alert" role="alert">
          {logError}
        </div>
      ) : null}
    </div>
  );
}
