// "Recently Deleted": the trashed songs and projects, restored or removed for good from here.
import { ArrowLeft, FileText, FolderOpen, RotateCcw, Trash2 } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';

import { procedureResults, trpc, type ServiceTrashItem } from '../../api';
import { purgeRecordingsForSongs } from '../../audio/recordings';
import { ConfirmDialog } from '../../shell/dialogs/ConfirmDialog';
import type { PullSongs } from '../../sync/useSongSync';
import { projectKeys, useRefresh } from '../queries';
import { trashAgeLabel } from './age-label';
import '../projects.css';

export interface RecentlyDeletedPanelProps {
  onClose(): void;
  /** Brings restored songs onto this device; a restore reports success only once the song is here. */
  pullSongs?: PullSongs;
}

/** The most ids the service's `trash.empty` takes in one call. */
export const EMPTY_SLICE = 1000;

const FALLBACK_ERROR = 'Something went wrong. Try again.';

export const restoredElsewhere = (name: string) =>
  `“${name}” was restored, but it could not be brought to this device yet. It will appear in Your Songs once the connection is back.`;

function projectLine(item: ServiceTrashItem): string {
  if (item.type !== 'project' || item.songCount === null) return '';
  return item.songCount === 1
    ? ' · its 1 song stays in your library'
    : ` · its ${item.songCount} songs stay in your library`;
}

export function RecentlyDeletedPanel({ onClose, pullSongs }: RecentlyDeletedPanelProps) {
  const list = trpc.trash.list.useQuery();
  const restoreSong = trpc.trash.restoreSong.useMutation();
  const restoreProject = trpc.trash.restoreProject.useMutation();
  const purgeSong = trpc.trash.purgeSong.useMutation();
  const purgeProject = trpc.trash.purgeProject.useMutation();
  const empty = trpc.trash.empty.useMutation();
  const refresh = useRefresh();
  const [purging, setPurging] = useState<ServiceTrashItem | null>(null);
  const [emptying, setEmptying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const back = useRef<HTMLButtonElement | null>(null);
  useLayoutEffect(() => back.current?.focus(), []);

  const parsed = list.data === undefined ? null : procedureResults['trash.list'].safeParse(list.data);
  const failed = list.isError || (parsed !== null && !parsed.success);
  const items = parsed?.success ? parsed.data.items : [];

  /** Runs one request; on success and on failure the lists are refreshed, a failure shows its text. */
  const run = async (work: () => Promise<void>) => {
    setRunning(true);
    try {
      await work();
    } catch (caught) {
      setError((caught as Error | null)?.message || FALLBACK_ERROR);
    } finally {
      setRunning(false);
      await refresh(projectKeys.trashList, projectKeys.songList, projectKeys.list, projectKeys.allDetails);
    }
  };

  const restore = (item: ServiceTrashItem) => {
    setError(null);
    void run(async () => {
      if (item.type === 'project') {
        await restoreProject.mutateAsync({ id: item.id });
        return;
      }
      await restoreSong.mutateAsync({ id: item.id });
      if (!pullSongs) return;
      const here = await pullSongs([item.id]).catch((): string[] => []);
      if (!here.includes(item.id)) throw new Error(restoredElsewhere(item.name));
    });
  };

  const purge = (item: ServiceTrashItem) => {
    setPurging(null);
    void run(async () => {
      if (item.type === 'song') {
        await purgeSong.mutateAsync({ id: item.id });
        await purgeRecordingsForSongs([item.id]);
      } else await purgeProject.mutateAsync({ id: item.id });
    });
  };

  const emptyAll = () => {
    setEmptying(false);
    // Only what was shown: an item trashed meanwhile is not removed unseen.
    const ids = items.map((item) => item.id);
    void run(async () => {
      // The service takes a limited number of ids per call; the recordings of each slice's songs go as soon as
      // those songs are gone for good, so a later slice's failure leaves none behind.
      for (let start = 0; start < ids.length; start += EMPTY_SLICE) {
        const slice = ids.slice(start, start + EMPTY_SLICE);
        const answer = procedureResults['trash.empty'].parse(await empty.mutateAsync({ ids: slice }));
        if (answer.purgedSongIds.length > 0) await purgeRecordingsForSongs(answer.purgedSongIds);
      }
    });
  };

  let body;
  if (failed) body = <p className="rdp-note">Couldn&apos;t load Recently Deleted. Try again.</p>;
  else if (parsed === null) body = <p className="rdp-note">Loading…</p>;
  else if (items.length === 0)
    body = <p className="rdp-note">Nothing here. Deleted songs and projects appear in this bin.</p>;
  else
    body = (
      <ul className="rdp-list">
        {items.map((item) => (
          <li key={`${item.type}:${item.id}`} className="rdp-row">
            {item.type === 'song' ? (
              <FileText size={18} aria-hidden="true" />
            ) : (
              <FolderOpen size={18} aria-hidden="true" />
            )}
            <div className="rdp-text">
              <span className="rdp-name">
                {item.name}
                <span className="rdp-badge">{item.type === 'song' ? 'Song' : 'Project'}</span>
              </span>
              <span className="rdp-age">
                {trashAgeLabel(item.deletedAt, item.purgesAt)}
                {projectLine(item)}
              </span>
            </div>
            <button
              type="button"
              className="rdp-restore"
              aria-label={`Restore ${item.name}`}
              disabled={running}
              onClick={() => restore(item)}
            >
              <RotateCcw size={15} aria-hidden="true" /> Restore
            </button>
            <button
              type="button"
              className="rdp-purge"
              aria-label={`Permanently delete ${item.name}`}
              disabled={running}
              onClick={() => {
                setError(null);
                setPurging(item);
              }}
            >
              <Trash2 size={15} aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    );

  return (
    <section className="rdp-panel" aria-label="Recently Deleted">
      <header className="rdp-header">
        <button ref={back} type="button" className="pp-btn rdp-back" onClick={onClose}>
          <ArrowLeft size={16} aria-hidden="true" /> Back
        </button>
        <h1 className="rdp-title">Recently Deleted</h1>
        {items.length > 0 && (
          <button
            type="button"
            className="pp-btn rdp-empty"
            disabled={running}
            onClick={() => {
              setError(null);
              setEmptying(true);
            }}
          >
            Empty
          </button>
        )}
      </header>
      {error && (
        <p className="rdp-error" role="alert">
          {error}
        </p>
      )}
      {body}
      {purging && (
        <ConfirmDialog
          title="Delete permanently?"
          message={`Permanently delete "${purging.name}"? This cannot be undone.`}
          confirmLabel="Delete permanently"
          danger
          onConfirm={() => purge(purging)}
          onCancel={() => setPurging(null)}
        />
      )}
      {emptying && (
        <ConfirmDialog
          title="Empty Recently Deleted?"
          message={`Permanently delete ${items.length} ${items.length === 1 ? 'item' : 'items'}? This cannot be undone.`}
          confirmLabel="Empty"
          danger
          onConfirm={emptyAll}
          onCancel={() => setEmptying(false)}
        />
      )}
    </section>
  );
}
