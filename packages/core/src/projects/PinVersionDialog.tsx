// Chooses the saved version whose lyrics a project uses for one entry, or the song's latest lyrics.
import { keepPreviousData } from '@tanstack/react-query';
import { useLayoutEffect, useRef, useState } from 'react';

import { procedureResults, trpc } from '../api';
import { formatDate } from '../shell/dates';
import { Modal } from './Modal';
import { projectKeys, useRefresh } from './queries';

export const VERSIONS_STEP = 20;
export const VERSIONS_MAX = 100;
const LATEST = '';

export interface PinVersionDialogProps {
  projectId: string;
  songId: string;
  songTitle: string;
  currentPinnedVersionId: string | null | undefined;
  onClose(): void;
}

export function PinVersionDialog({
  projectId,
  songId,
  songTitle,
  currentPinnedVersionId,
  onClose,
}: PinVersionDialogProps) {
  const current = currentPinnedVersionId ?? LATEST;
  const [limit, setLimit] = useState(VERSIONS_STEP);
  const [choice, setChoice] = useState(current);
  const [error, setError] = useState<string | null>(null);
  const versions = trpc.song.listVersions.useQuery({ songId, limit }, { placeholderData: keepPreviousData });
  const pin = trpc.project.setPinnedVersion.useMutation();
  const refresh = useRefresh();
  const parsed = versions.data ? procedureResults['song.listVersions'].safeParse(versions.data) : null;
  const items = parsed?.success ? parsed.data.items : [];
  const hasMore = parsed?.success ? parsed.data.hasMore : false;
  const list = useRef<HTMLDivElement | null>(null);

  const shown = parsed?.success === true;
  useLayoutEffect(() => {
    if (shown) list.current?.querySelector<HTMLInputElement>('input:checked')?.focus();
  }, [shown]);

  const confirm = async () => {
    setError(null);
    try {
      await pin.mutateAsync({ projectId, songId, versionId: choice === LATEST ? null : choice });
      await refresh(
        projectKeys.detail(projectId),
        projectKeys.list,
        projectKeys.songList,
        projectKeys.versions(songId),
      );
      onClose();
    } catch (caught) {
      console.error('Failed to update the pinned version:', caught);
      setError((caught as Error | null)?.message || 'Could not update the pinned version. Please try again.');
    }
  };

  const name = songTitle || 'Untitled';
  let body;
  if (versions.isError && !parsed)
    body = <p className="pvd-error">{versions.error.message || 'Failed to load versions.'}</p>;
  else if (parsed && !parsed.success) body = <p className="pvd-error">Failed to load versions.</p>;
  else if (!parsed) body = <p className="pvd-note">Loading saved versions…</p>;
  else if (items.length === 0)
    body = <p className="pvd-note">No saved versions yet — edit and save the song to create one.</p>;
  else body = null;

  return (
    <Modal
      prefix="pvd"
      title={`Pin version — ${name}`}
      label={`Pin a version of ${songTitle || 'song'}`}
      onCancel={onClose}
      busy={pin.isPending}
    >
      <p className="pvd-hint">
        The pinned version becomes this project&apos;s canonical take: stats, the manuscript, and exports use
        its lyrics. The song itself is never changed.
      </p>
      <div className="pvd-list" role="radiogroup" aria-label="Version to pin" ref={list}>
        <label className="pvd-row">
          <input type="radio" name="pvd" checked={choice === LATEST} onChange={() => setChoice(LATEST)} />
          <span className="pvd-label">Use latest (no pin)</span>
          <span className="pvd-sub">Outputs follow the live song as it changes.</span>
        </label>
        {items.map((version, index) => {
          const summary = version.changes?.summary;
          return (
            <label key={version.id} className="pvd-row">
              <input
                type="radio"
                name="pvd"
                checked={choice === version.id}
                onChange={() => setChoice(version.id)}
              />
              <span className="pvd-label">
                Version {version.versionNumber}
                {index === 0 && <span className="pvd-current">Current</span>}
              </span>
              <span className="pvd-sub">
                {formatDate(version.createdAt, { time: 'minutes' })}
                {summary ? ` · +${summary.addedLines} / -${summary.removedLines}` : ''}
              </span>
            </label>
          );
        })}
      </div>
      {body}
      {hasMore && limit < VERSIONS_MAX && (
        <button
          type="button"
          className="pp-btn pvd-more"
          onClick={() => setLimit((n) => Math.min(VERSIONS_MAX, n + VERSIONS_STEP))}
        >
          Load more versions
        </button>
      )}
      {hasMore && limit >= VERSIONS_MAX && <p className="pvd-note">Showing the first 100 versions.</p>}
      {error && (
        <p className="pvd-error" role="alert">
          {error}
        </p>
      )}
      <div className="pp-modal-footer">
        <button type="button" className="pp-btn" disabled={pin.isPending} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="pp-btn pp-btn--primary pvd-confirm"
          disabled={pin.isPending || choice === current}
          onClick={() => void confirm()}
        >
          {pin.isPending ? 'Saving…' : choice === LATEST ? 'Clear pin' : 'Pin version'}
        </button>
      </div>
    </Modal>
  );
}
