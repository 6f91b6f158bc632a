// The "Timestamps" view: every certificate of the account, each downloadable again as its ".vrts" file.
import { keepPreviousData } from '@tanstack/react-query';
import { FileBadge } from 'lucide-react';
import { useMemo, useState } from 'react';

import { procedureResults, trpc, type TimestampSummary } from '../api';
import { formatDate } from '../shell/dates';
import { CERTIFICATE_DISCLAIMER } from './disclaimer';
import { issuedCertificate, saveCertificateFile } from './file';
import './timestamps.css';

export const TIMESTAMP_PAGE_SIZE = 20;
export const TIMESTAMP_LIST_CAP = 100;

const STATUS_BADGES: Record<TimestampSummary['songStatus'], { badge: string; tooltip: string } | null> = {
  active: null,
  trashed: {
    badge: 'Song in Recently Deleted',
    tooltip:
      'The song is in the bin. Restoring it brings it back; this certificate is unaffected either way.',
  },
  deleted: {
    badge: 'Song deleted',
    tooltip: 'The song no longer exists. This certificate still proves what it always did.',
  },
};

export function TimestampsView() {
  const [limit, setLimit] = useState(TIMESTAMP_PAGE_SIZE);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const query = trpc.timestamp.list.useQuery({ limit }, { placeholderData: keepPreviousData });
  const utils = trpc.useUtils();
  const parsed = useMemo(
    () => (query.data === undefined ? null : procedureResults['timestamp.list'].safeParse(query.data)),
    [query.data],
  );

  const download = async (id: string) => {
    setDownloadError(null);
    setDownloading(id);
    try {
      const certificate = issuedCertificate(
        'timestamp.get',
        await utils.timestamp.get.fetch({ id }, { staleTime: 0 }),
      );
      await saveCertificateFile(certificate);
    } catch (error) {
      console.error('Failed to download certificate:', error);
      setDownloadError('Could not save that certificate. Please try again.');
    } finally {
      setDownloading(null);
    }
  };

  let failure: string | null = null;
  if (query.isError) failure = query.error.message || 'Could not load your certificates.';
  else if (parsed && !parsed.success) failure = 'Could not load your certificates.';
  const items = parsed?.success && failure === null ? parsed.data.items : [];
  const hasMore = parsed?.success ? parsed.data.hasMore : false;

  return (
    <section className="ts-view">
      <h2 className="ts-title">Timestamps</h2>
      <p className="ts-lede">
        Certificates proving when your lyrics existed. Each one verifies on its own — no account needed — and
        stays valid even if the song it came from is gone.
      </p>
      {downloadError && (
        <p className="ts-error" role="alert">
          {downloadError}
        </p>
      )}
      {failure !== null && <p className="ts-error">{failure}</p>}
      {failure === null && parsed === null && <p className="ts-note">Loading certificates…</p>}
      {failure === null && parsed !== null && items.length === 0 && (
        <p className="ts-note">
          No certificates yet. Open a song’s Version History and timestamp a version to create one.
        </p>
      )}
      {items.length > 0 && (
        <ul className="ts-list">
          {items.map((item) => {
            const status = STATUS_BADGES[item.songStatus];
            return (
              <li key={item.id} className="ts-row">
                <FileBadge className="ts-icon" size={20} aria-hidden="true" />
                <div className="ts-body">
                  <div className="ts-head">
                    <span className="ts-song">{item.songTitle}</span>
                    {item.versionNumber !== null && (
                      <span className="ts-chip">Version {item.versionNumber}</span>
                    )}
                    {status && (
                      <span className="ts-badge" title={status.tooltip}>
                        {status.badge}
                      </span>
                    )}
                  </div>
                  <dl className="ts-facts">
                    <dt>Existed on</dt>
                    <dd>{formatDate(item.tsaGenTime, { time: 'seconds' })}</dd>
                    <dt>Authority</dt>
                    <dd>{item.tsaUrl}</dd>
                    <dt>Serial</dt>
                    <dd className="ts-serial">{item.tsaSerial}</dd>
                  </dl>
                </div>
                <button
                  type="button"
                  className="ts-download"
                  disabled={downloading !== null}
                  onClick={() => void download(item.id)}
                >
                  {downloading === item.id ? 'Preparing…' : 'Download'}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {hasMore && limit < TIMESTAMP_LIST_CAP && (
        <button
          type="button"
          className="ts-more"
          onClick={() => setLimit((n) => Math.min(TIMESTAMP_LIST_CAP, n + TIMESTAMP_PAGE_SIZE))}
        >
          Load more
        </button>
      )}
      <p className="ts-disclaimer">{CERTIFICATE_DISCLAIMER}</p>
    </section>
  );
}
