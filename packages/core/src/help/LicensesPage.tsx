// The settings page "Licenses": the licences of the libraries and data sets that ship, from the service, with
// the last list kept on this installation for when the service cannot be reached.

import { ChevronDown } from 'lucide-react';
import { useEffect, useId, useMemo, useState } from 'react';

import { parseProcedureResult, trpc, type DataSourceLicense } from '../api';
import { SettingsSectionHeader } from '../shell/settings/rows/SettingsRow';
import { readLicensesCache, writeLicensesCache } from './licenses-cache';

import './licenses.css';

export const LICENSES_LOADING = 'Loading…';
export const LICENSES_OFFLINE = 'You’re offline and no saved copy is available yet.';
export const LICENSES_FAILED = 'Couldn’t load license information.';
export const LICENSES_SAVED_COPY = 'Showing a saved copy — couldn’t reach the latest version.';

/** Only an https address becomes a link: the list comes from outside, and a link opens in the system browser. */
export function licenseLink(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    return new URL(url).protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

function LicenseRow({
  entry,
  open,
  onToggle,
}: {
  entry: DataSourceLicense;
  open: boolean;
  onToggle: () => void;
}) {
  const panelId = useId();
  const link = licenseLink(entry.licenseUrl);
  return (
    <li className={open ? 'licenses-row licenses-row--open' : 'licenses-row'}>
      <button
        type="button"
        className="licenses-row-toggle"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={onToggle}
      >
        <span className="licenses-row-text">
          <span className="licenses-row-name">{entry.name}</span>
          <span className="licenses-row-meta">
            {entry.usedFor} · {entry.licenseName}
          </span>
        </span>
        <ChevronDown className="licenses-row-chevron" size={16} aria-hidden="true" />
      </button>
      {open && (
        <div id={panelId} className="licenses-row-details">
          <p className="licenses-copyright">{entry.copyright}</p>
          {link && (
            <a className="licenses-link" href={link} target="_blank" rel="noopener noreferrer">
              {link}
            </a>
          )}
          <pre className="licenses-text" tabIndex={0} role="region" aria-label={`${entry.name} license text`}>
            {entry.licenseText}
          </pre>
        </div>
      )}
    </li>
  );
}

export function LicensesPage() {
  const query = trpc.licenses.list.useQuery(undefined, {
    staleTime: 300_000,
    select: (answer) => parseProcedureResult('licenses.list', answer),
  });
  const served = query.data;
  useEffect(() => {
    if (served) writeLicensesCache(served);
  }, [served]);
  const saved = useMemo(() => (served ? null : readLicensesCache()), [served]);
  const list = served ?? saved;
  const [openIndex, setOpenIndex] = useState<number | null>(null);

  const paused = query.fetchStatus === 'paused';
  let status: string | null = null;
  if (!list) {
    if (query.isLoading) status = LICENSES_LOADING;
    else if (paused) status = LICENSES_OFFLINE;
    else if (query.isError) status = LICENSES_FAILED;
  } else if (!served && (paused || query.isError)) {
    status = LICENSES_SAVED_COPY;
  }

  return (
    <div className="licenses">
      <SettingsSectionHeader title="Licenses" />
      <p className="settings-static-note licenses-note">Versari uses these third-party data sources.</p>
      {status && (
        <p className="licenses-status" role="status">
          {status}
        </p>
      )}
      {list && list.length > 0 && (
        <ul className="licenses-list">
          {list.map((entry, i) => (
            <LicenseRow
              key={`${entry.id}\n${i}`}
              entry={entry}
              open={openIndex === i}
              onToggle={() => setOpenIndex((current) => (current === i ? null : i))}
            />
          ))}
        </ul>
      )}
    </div>
  );
}
