// The "Versions" tab: the open song's saved versions, one compared with the current lyrics, and what can be done
// with each (restore, delete, pin to a project, certify or save its certificate).
import { Download, Pin, Stamp, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';

import { trpc } from '../api';
import { CERTIFICATE_DISCLAIMER } from '../certificates/disclaimer';
import { issuedCertificate, saveCertificateFile } from '../certificates/file';
import { useRefresh } from '../projects/queries';
import { formatDate } from '../shell/dates';
import { ConfirmDialog } from '../shell/dialogs/ConfirmDialog';
import { CompareView } from './CompareView';
import { PinMenu } from './PinMenu';
import {
  VERSION_LIST_CAP,
  VERSION_PAGE_SIZE,
  currentVersionNumber,
  pinWarning,
  useCertificatesByVersion,
  useSongProjectLinks,
  useVersionList,
  versionKeys,
  type SongProjectLink,
  type SongVersion,
} from './queries';
import './versions.css';

export interface VersionHistoryPanelProps {
  songId: string | null;
  /** The song's lyrics as stored on this device, not the editor's unsaved text. */
  currentLyrics: string;
  /** Brings the restored lyrics into the local song store. */
  onVersionRestored(): Promise<void> | void;
  /** Runs the action once unsaved edits are saved or let go; never when the user cancels. */
  guardAction?: (action: () => Promise<void>) => Promise<void>;
  /** Resolves once the song's queued changes reached the service; a restore sent before them would be undone. */
  flushSongChanges?: () => Promise<void>;
}

type Pending =
  | { kind: 'delete'; versionNumber: number; warning: string }
  | { kind: 'restore'; versionNumber: number }
  | { kind: 'timestamp'; versionNumber: number; versionId: string };

const RESTORE_FAILED = 'Unable to restore this version. Please check your connection and try again.';
const DELETE_FAILED = 'Unable to delete this version.';
const PIN_FAILED = 'Could not update the pin.';
const TIMESTAMP_FAILED = 'Could not create a timestamp. Nothing was recorded.';
const FILE_NOT_WRITTEN =
  'The certificate was created and is saved to your account, but the file could not be written. Use the download action on this version to try again.';
const SAVE_FAILED = 'Could not save that certificate.';

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message) || fallback;

// The panel is narrow: the month abbreviated; the issue time of a timestamp, a tooltip, in full.
const localTime = (iso: string) => formatDate(iso, { length: 'short', time: 'minutes' });
const issuedTime = (iso: string) => formatDate(iso, { time: 'seconds' });

export function VersionHistoryPanel({
  songId,
  currentLyrics,
  onVersionRestored,
  guardAction,
  flushSongChanges,
}: VersionHistoryPanelProps) {
  const [forSong, setForSong] = useState(songId);
  const [selected, setSelected] = useState<number | null>(null);
  const [limit, setLimit] = useState(VERSION_PAGE_SIZE);
  const [menu, setMenu] = useState<{ versionNumber: number; anchor: HTMLElement } | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [savingCertificate, setSavingCertificate] = useState<string | null>(null);
  if (forSong !== songId) {
    setForSong(songId);
    setSelected(null);
    setLimit(VERSION_PAGE_SIZE);
    setMenu(null);
    setActionError(null);
    setPending(null);
  }

  const list = useVersionList(songId, limit);
  const links = useSongProjectLinks(songId);
  const certificates = useCertificatesByVersion(songId);
  const refresh = useRefresh();
  const utils = trpc.useUtils();
  const restore = trpc.song.restoreVersion.useMutation();
  const remove = trpc.song.deleteVersion.useMutation();
  const pin = trpc.project.setPinnedVersion.useMutation();
  const certify = trpc.timestamp.create.useMutation();
  const [restoring, setRestoring] = useState(false);

  const { items } = list;
  const listed = useRef(items);
  useEffect(() => {
    if (listed.current === items) return;
    listed.current = items;
    setSelected((chosen) =>
      items.some((v) => v.versionNumber === chosen) ? chosen : (items[0]?.versionNumber ?? null),
    );
    setMenu(null);
  }, [items]);

  if (songId === null) {
    return (
      <div className="vh-panel">
        <p className="vh-note">Create or open a song to browse its version history.</p>
      </div>
    );
  }

  const current = currentVersionNumber(items, currentLyrics);
  const compared = items.find((v) => v.versionNumber === selected) ?? items[0];

  const starting = () => {
    setActionError(null);
    setMenu(null);
  };

  const runRestore = async (versionNumber: number) => {
    starting();
    setRestoring(true);
    try {
      await flushSongChanges?.();
      await restore.mutateAsync({ songId, versionNumber });
      await Promise.all([
        refresh(versionKeys.songList, versionKeys.song(songId), versionKeys.list(songId)),
        onVersionRestored(),
      ]);
    } catch (error) {
      console.error('Failed to restore song version:', error);
      setActionError(messageOf(error, RESTORE_FAILED));
    } finally {
      setRestoring(false);
    }
  };

  const runDelete = async (versionNumber: number) => {
    starting();
    try {
      await remove.mutateAsync({ songId, versionNumber });
      await refresh(versionKeys.list(songId), versionKeys.allProjects, versionKeys.songList);
    } catch (error) {
      console.error('Failed to delete song version:', error);
      setActionError(messageOf(error, DELETE_FAILED));
    }
  };

  const runPin = async (link: SongProjectLink, version: SongVersion) => {
    starting();
    const unpin = link.pinnedVersionId === version.id;
    try {
      await pin.mutateAsync({ projectId: link.projectId, songId, versionId: unpin ? null : version.id });
      await refresh(
        versionKeys.project(link.projectId),
        versionKeys.projectList,
        versionKeys.songList,
        versionKeys.list(songId),
      );
    } catch (error) {
      console.error('Failed to update the pin:', error);
      setActionError(messageOf(error, PIN_FAILED));
    }
  };

  const runTimestamp = async (versionId: string) => {
    starting();
    let certificate;
    try {
      certificate = issuedCertificate('timestamp.create', await certify.mutateAsync({ songId, versionId }));
    } catch (error) {
      console.error('Failed to timestamp version:', error);
      setActionError(messageOf(error, TIMESTAMP_FAILED));
      return;
    }
    await refresh(versionKeys.list(songId), versionKeys.allCertificates);
    try {
      await saveCertificateFile(certificate);
    } catch (error) {
      console.error('Failed to save certificate file:', error);
      setActionError(FILE_NOT_WRITTEN);
    }
  };

  const download = async (certificateId: string) => {
    setActionError(null);
    setSavingCertificate(certificateId);
    try {
      const certificate = issuedCertificate(
        'timestamp.get',
        await utils.timestamp.get.fetch({ id: certificateId }, { staleTime: 0 }),
      );
      await saveCertificateFile(certificate);
    } catch (error) {
      console.error('Failed to save certificate:', error);
      setActionError(SAVE_FAILED);
    } finally {
      setSavingCertificate(null);
    }
  };

  const confirm = () => {
    const what = pending;
    setPending(null);
    if (!what) return;
    if (what.kind === 'delete') void runDelete(what.versionNumber);
    else if (what.kind === 'timestamp') void runTimestamp(what.versionId);
    else {
      const run = () => runRestore(what.versionNumber);
      void (guardAction ? guardAction(run) : run());
    }
  };

  // The row's own buttons neither select it nor keep a pin menu open.
  const rowButton = (event: MouseEvent, action: () => void) => {
    event.stopPropagation();
    action();
  };
  const onRowKey = (event: KeyboardEvent<HTMLLIElement>, versionNumber: number) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    setSelected(versionNumber);
  };

  const menuVersion = menu ? items.find((v) => v.versionNumber === menu.versionNumber) : undefined;
  const shown = !list.isLoading && list.error === null && items.length > 0;

  return (
    <div className="vh-panel">
      <header className="vh-header">
        <h3 className="vh-title">Version History</h3>
        <p className="vh-lede">Compare saved drafts and restore older lyrics.</p>
        {actionError && (
          <p className="vh-error" role="alert">
            {actionError}
          </p>
        )}
      </header>
      {list.isLoading && <p className="vh-note">Loading saved versions…</p>}
      {list.error !== null && <p className="vh-error">{list.error}</p>}
      {!list.isLoading && list.error === null && items.length === 0 && (
        <p className="vh-note">No saved versions yet.</p>
      )}
      {shown && (
        <>
          <ul className="vh-list">
            {items.map((version) => {
              const { versionNumber } = version;
              const certificateId = certificates.get(version.id);
              const summary = version.changes?.summary;
              return (
                <li
                  key={version.id}
                  className={compared === version ? 'vh-row active' : 'vh-row'}
                  tabIndex={0}
                  aria-current={compared === version ? 'true' : undefined}
                  data-version={versionNumber}
                  onClick={() => setSelected(versionNumber)}
                  onKeyDown={(event) => onRowKey(event, versionNumber)}
                >
                  <div className="vh-row-head">
                    <span className="vh-row-title">
                      Version {versionNumber}
                      {current === versionNumber && <span className="vh-current">Current</span>}
                    </span>
                    <span className="vh-row-actions">
                      {links.length > 0 && (
                        <button
                          type="button"
                          className="vh-icon-btn vh-pin"
                          title="Pin to project…"
                          aria-label="Pin to project"
                          aria-haspopup="menu"
                          aria-expanded={menu?.versionNumber === versionNumber}
                          onClick={(event) => {
                            const anchor = event.currentTarget;
                            rowButton(event, () =>
                              setMenu((open) =>
                                open?.versionNumber === versionNumber ? null : { versionNumber, anchor },
                              ),
                            );
                          }}
                        >
                          <Pin size={14} aria-hidden="true" />
                        </button>
                      )}
                      {certificateId !== undefined ? (
                        <button
                          type="button"
                          className="vh-icon-btn vh-certificate"
                          title="Save the proof-of-date certificate for this version"
                          aria-label={`Save the certificate for version ${versionNumber}`}
                          disabled={savingCertificate === certificateId}
                          onClick={(event) => rowButton(event, () => void download(certificateId))}
                        >
                          <Download size={14} aria-hidden="true" />
                        </button>
                      ) : (
                        <button
                          type="button"
                          className="vh-icon-btn vh-certificate"
                          title="Create a proof-of-date certificate for this version"
                          aria-label={`Timestamp version ${versionNumber}`}
                          disabled={certify.isPending}
                          onClick={(event) =>
                            rowButton(event, () => {
                              setMenu(null);
                              setPending({ kind: 'timestamp', versionNumber, versionId: version.id });
                            })
                          }
                        >
                          <Stamp size={14} aria-hidden="true" />
                        </button>
                      )}
                      {current !== versionNumber && items.length > 1 && (
                        <button
                          type="button"
                          className="vh-icon-btn vh-delete"
                          title="Delete this version"
                          aria-label={`Delete version ${versionNumber}`}
                          disabled={remove.isPending}
                          onClick={(event) =>
                            rowButton(event, () => {
                              setMenu(null);
                              setPending({
                                kind: 'delete',
                                versionNumber,
                                warning: pinWarning(
                                  (version.pinnedInProjects ?? []).map((p) => p.projectName),
                                ),
                              });
                            })
                          }
                        >
                          <Trash2 size={14} aria-hidden="true" />
                        </button>
                      )}
                    </span>
                  </div>
                  <div className="vh-row-meta">
                    <span className="vh-time">{localTime(version.createdAt)}</span>
                    {version.timestampedAt && (
                      <span
                        className="vh-chip vh-chip--timestamped"
                        title={`Authorship timestamp issued ${issuedTime(version.timestampedAt)}`}
                      >
                        Timestamped
                      </span>
                    )}
                    {(version.pinnedInProjects ?? []).map((p) => (
                      <span key={p.projectId} className="vh-chip" title={`Pinned in ${p.projectName}`}>
                        {p.projectName}
                      </span>
                    ))}
                    {summary && (
                      <span className="vh-changes">
                        +{summary.addedLines ?? 0} / -{summary.removedLines ?? 0}
                      </span>
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
          {list.hasMore && limit < VERSION_LIST_CAP && (
            <button
              type="button"
              className="vh-btn vh-more"
              onClick={() => setLimit((n) => Math.min(VERSION_LIST_CAP, n + VERSION_PAGE_SIZE))}
            >
              Load more versions
            </button>
          )}
          {list.hasMore && limit >= VERSION_LIST_CAP && (
            <p className="vh-note">Showing the first 100 versions.</p>
          )}
          {compared && (
            <CompareView
              versionNumber={compared.versionNumber}
              lyrics={compared.lyrics}
              currentLyrics={currentLyrics}
              restoring={restoring}
              onRestore={() => setPending({ kind: 'restore', versionNumber: compared.versionNumber })}
            />
          )}
        </>
      )}
      {menu && menuVersion && (
        <PinMenu
          versionNumber={menuVersion.versionNumber}
          versionId={menuVersion.id}
          links={links}
          anchor={menu.anchor}
          busy={pin.isPending}
          onChoose={(link) => void runPin(link, menuVersion)}
          onClose={() => setMenu(null)}
        />
      )}
      {pending?.kind === 'delete' && (
        <ConfirmDialog
          title="Delete version?"
          message={`Delete version ${pending.versionNumber}? This cannot be undone.${pending.warning}`}
          confirmLabel="Delete version"
          danger
          onConfirm={confirm}
          onCancel={() => setPending(null)}
        />
      )}
      {pending?.kind === 'restore' && (
        <ConfirmDialog
          title="Restore version?"
          message={`Restore version ${pending.versionNumber}? This will replace the current lyrics with that saved draft.`}
          confirmLabel="Restore version"
          onConfirm={confirm}
          onCancel={() => setPending(null)}
        />
      )}
      {pending?.kind === 'timestamp' && (
        <ConfirmDialog
          title="Create a proof-of-date certificate?"
          message={`This records that version ${pending.versionNumber} existed today, in a form anyone can verify without a Versari account. Only a fingerprint of your lyrics is sent — the lyrics themselves never leave your account.\n\n${CERTIFICATE_DISCLAIMER}`}
          confirmLabel="Create certificate"
          onConfirm={confirm}
          onCancel={() => setPending(null)}
        />
      )}
    </div>
  );
}
