// Account: the export of everything the service holds about the account, and the account's deletion.
import { Download, Trash2 } from 'lucide-react';
import { useId, useState } from 'react';

import { saveTextFile, trpc } from '../../../api';
import { notify } from '../../toasts/notify';
import { SettingsRow, SettingsSectionHeader } from '../rows/SettingsRow';
import { dataExportFileName } from './export-name';
import './extra-pages.css';

export interface AccountSettingsPageProps {
  onAccountDeleted(): void;
  onClose(): void;
  /** The clock the export's file name is dated by. */
  now?: () => Date;
}

export const CONFIRMATION_WORD = 'DELETE';

const messageOf = (error: unknown) =>
  error instanceof Error && error.message !== '' ? error.message : 'Could not delete your account. Please try again.';

export function AccountSettingsPage({ onAccountDeleted, onClose, now = () => new Date() }: AccountSettingsPageProps) {
  // The raw client, not a cached query: a second export must read what the service holds now.
  const service = trpc.useUtils().client;
  const [exporting, setExporting] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const passwordId = useId();
  const confirmationId = useId();

  const exportData = async () => {
    setExporting(true);
    try {
      const data = await service.user.exportMyData.query();
      const written = await saveTextFile({
        data: JSON.stringify(data, null, 2),
        suggestedName: dataExportFileName(now()),
        filter: { name: 'JSON', extensions: ['json'] },
      });
      if (written) notify('info', 'Your data export is ready.');
    } catch (failure) {
      console.error('[Account] data export failed:', failure);
      notify('info', 'Could not export your data. Please try again.');
    } finally {
      setExporting(false);
    }
  };

  const deleteAccount = async () => {
    setError(null);
    setDeleting(true);
    try {
      await service.user.deleteMyAccount.mutate(
        password === '' ? { confirm: true } : { password, confirm: true },
      );
    } catch (failure) {
      setDeleting(false);
      setError(messageOf(failure));
      return;
    }
    onClose();
    onAccountDeleted();
  };

  const cancel = () => {
    setConfirming(false);
    setPassword('');
    setConfirmation('');
    setError(null);
  };

  return (
    <>
      <SettingsSectionHeader title="Your Data" />
      <SettingsRow
        label="Export My Data"
        description="Download everything on your account (songs, projects, recordings, word bank, authorship timestamps) as one JSON file, for data portability under the GDPR."
        control={{
          type: 'custom',
          render: () => (
            <button
              type="button"
              className="account-export-btn"
              disabled={exporting}
              onClick={() => void exportData()}
            >
              <Download size={14} aria-hidden="true" /> {exporting ? 'Preparing…' : 'Export'}
            </button>
          ),
        }}
      />
      <SettingsSectionHeader title="Danger Zone" />
      {!confirming ? (
        <SettingsRow
          label="Delete Account"
          description="Permanently delete your account and all associated data. This cannot be undone."
          control={{
            type: 'custom',
            render: () => (
              <button type="button" className="account-danger-btn" onClick={() => setConfirming(true)}>
                <Trash2 size={14} aria-hidden="true" /> Delete Account
              </button>
            ),
          }}
        />
      ) : (
        <div className="account-delete-form">
          <p className="account-delete-warning">
            This permanently deletes your account, your songs, projects, recordings, word bank and authorship
            timestamps. <strong>This cannot be undone.</strong>
          </p>
          <label className="account-delete-field" htmlFor={passwordId}>
            <span>
              Password <span className="account-delete-hint">(if you signed up with email &amp; password)</span>
            </span>
            <input
              id={passwordId}
              type="password"
              aria-label="Password"
              autoComplete="current-password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          <label className="account-delete-field" htmlFor={confirmationId}>
            <span>
              Type <strong>{CONFIRMATION_WORD}</strong> to confirm
            </span>
            <input
              id={confirmationId}
              type="text"
              aria-label="Type DELETE to confirm"
              value={confirmation}
              onChange={(event) => setConfirmation(event.target.value)}
            />
          </label>
          {error !== null && (
            <div className="account-delete-error" role="alert">
              {error}
            </div>
          )}
          <div className="account-delete-actions">
            <button type="button" disabled={deleting} onClick={cancel}>
              Cancel
            </button>
            <button
              type="button"
              className="account-danger-btn"
              disabled={confirmation !== CONFIRMATION_WORD || deleting}
              onClick={() => void deleteAccount()}
            >
              <Trash2 size={14} aria-hidden="true" /> {deleting ? 'Deleting…' : 'Delete My Account'}
            </button>
          </div>
        </div>
      )}
    </>
  );
}
