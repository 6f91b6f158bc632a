// One open project: header, hero, statistics and the ordered entries, with the dialogs they open.
import { ArrowLeft, Download, Pencil, Plus, Trash2, Upload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { serviceErrorCode, trpc, type ServiceProjectEntry } from '../api';
import { usePreferences } from '../prefs';
import { ConfirmDialog } from '../shell/dialogs/ConfirmDialog';
import { formatSongDate } from '../shell/nav/song-card-text';
import { notify } from '../shell/toasts/notify';
import { AddSongsDialog } from './AddSongsDialog';
import { CoverArt } from './CoverArt';
import { CoverEditor } from './CoverEditor';
import { sameCover, type ProjectCover } from './cover';
import { PinVersionDialog } from './PinVersionDialog';
import { ProjectDialog } from './ProjectDialog';
import { LoadError } from './LoadError';
import {
  MEMBERSHIP_FAILED,
  PROJECT_GONE,
  projectKeys,
  projectLoadFailed,
  readProjectDetail,
  useProjectDetail,
  useRefresh,
} from './queries';
import { formatRuntime, projectProgress, projectStats } from './stats';
import { TrackList } from './TrackList';
import { HAS_RUNTIME, entryCountText, pluralNoun, typeLabel } from './types';

export interface ProjectWorkspaceProps {
  projectId: string;
  allSongs: readonly { id: string; title: string }[];
  onBack(): void;
  onOpenSong(songId: string): void;
  onCreateSong(projectId: string): void;
  onImportSong?: (projectId: string) => void;
  onExport?: (projectId: string) => void;
  onDeleted(): void;
}

export const COVER_STALE_TEXT = 'This project changed elsewhere — the cover change was not saved.';

type Open = 'edit' | 'add' | 'delete' | 'cover' | { pin: ServiceProjectEntry } | null;

export function ProjectWorkspace(props: ProjectWorkspaceProps) {
  const { projectId } = props;
  const detail = useProjectDetail(projectId);
  const { project } = detail;
  const { preferences, flushPending } = usePreferences();
  const refresh = useRefresh();
  const utils = trpc.useUtils();
  const [open, setOpen] = useState<Open>(null);
  const [coverCopy, setCoverCopy] = useState<ProjectCover | null>(null);
  const update = trpc.project.update.useMutation();
  const remove = trpc.project.removeSong.useMutation();
  const setSongs = trpc.project.setSongs.useMutation();
  const reorder = trpc.project.reorder.useMutation();
  const del = trpc.project.delete.useMutation();

  // Set while this screen deletes the project: its own delete is no news from elsewhere.
  const deleting = useRef(false);
  const closedAsGone = useRef(false);
  const { onDeleted } = props;
  useEffect(() => {
    if (!detail.isGone || deleting.current || closedAsGone.current) return;
    closedAsGone.current = true;
    notify('info', PROJECT_GONE);
    void refresh(projectKeys.list);
    onDeleted();
  }, [detail.isGone, onDeleted, refresh]);

  if (!project) {
    if (detail.error === null || detail.isGone) return <p className="pp-loading">Loading project…</p>;
    return (
      <LoadError
        text={projectLoadFailed(detail.error)}
        retrying={detail.isRetrying}
        onRetry={detail.retry}
      />
    );
  }

  const entries = project.songs;
  const plural = pluralNoun(project.type);
  const stats = projectStats(entries);
  const progress = projectProgress(entries.length, project.targetCount);
  const afterMembership = () =>
    refresh(projectKeys.detail(projectId), projectKeys.list, projectKeys.songList);

  const removeSong = (songId: string) => {
    remove
      .mutateAsync({ projectId, songId })
      .catch(() => notify('info', MEMBERSHIP_FAILED))
      .finally(() => void afterMembership());
  };

  // The members are read afresh first: a list cached before a change made elsewhere must not undo it.
  const addSongs = async (songIds: string[]) => {
    try {
      const fresh = readProjectDetail(await utils.project.getById.fetch({ id: projectId }, { staleTime: 0 }));
      const members = (fresh ?? project).songs.map((e) => e.song.id);
      await setSongs.mutateAsync({
        projectId,
        songIds: [...members, ...songIds.filter((id) => !members.includes(id))],
      });
    } catch {
      notify('info', MEMBERSHIP_FAILED);
    } finally {
      await afterMembership();
    }
  };

  const sendOrder = async (orderedSongIds: string[]) => {
    try {
      await reorder.mutateAsync({ projectId, orderedSongIds });
    } finally {
      void afterMembership();
    }
  };

  const closeCover = async () => {
    const copy = coverCopy;
    setOpen(null);
    setCoverCopy(null);
    if (!copy || sameCover(copy, project.cover)) return;
    try {
      await update.mutateAsync({
        id: projectId,
        baseUpdatedAt: new Date(project.updatedAt).toISOString(),
        data: { cover: copy },
      });
    } catch (error) {
      if (serviceErrorCode(error) === 'CONFLICT' && (error as Error).message === 'STALE_WRITE')
        notify('info', COVER_STALE_TEXT);
    } finally {
      await refresh(projectKeys.detail(projectId), projectKeys.list, projectKeys.songList);
    }
  };

  const confirmDelete = async () => {
    const trashWasOn = preferences.general.trashEnabled;
    deleting.current = true;
    try {
      // The service decides by its copy of the preference: it must have this device's before it is asked.
      await flushPending();
      const { trashed } = await del.mutateAsync({ id: projectId });
      // The gallery comes back with the refreshed list, never showing the deleted project again.
      await refresh(projectKeys.list, projectKeys.songList, projectKeys.trashList).catch(() => undefined);
      setOpen(null);
      props.onDeleted();
      if (trashWasOn && !trashed)
        notify(
          'info',
          `"${project.name}" was permanently deleted — Recently Deleted wasn't synced yet. This won't happen again once your settings finish syncing.`,
        );
    } catch {
      // The confirmation stays open.
      deleting.current = false;
    }
  };

  const trashOn = preferences.general.trashEnabled;
  const pin = open !== null && typeof open === 'object' ? open.pin : null;
  return (
    <section className="pp-workspace" aria-label={project.name}>
      <header className="pp-header">
        <button type="button" className="pp-btn pp-back" onClick={props.onBack}>
          <ArrowLeft size={16} aria-hidden="true" /> All projects
        </button>
        <div className="pp-actions">
          <button type="button" className="pp-btn pp-edit" onClick={() => setOpen('edit')}>
            <Pencil size={16} aria-hidden="true" /> Edit
          </button>
          {props.onExport && (
            <button type="button" className="pp-btn" onClick={() => props.onExport?.(projectId)}>
              <Download size={16} aria-hidden="true" /> Export
            </button>
          )}
          <button
            type="button"
            className="pp-btn pp-delete"
            aria-label="Delete project"
            title="Delete project"
            onClick={() => setOpen('delete')}
          >
            <Trash2 size={16} aria-hidden="true" />
          </button>
        </div>
      </header>
      <div className="pp-hero">
        <button
          type="button"
          className="pp-hero-cover"
          aria-label="Edit cover"
          onClick={() => {
            setCoverCopy(project.cover);
            setOpen('cover');
          }}
        >
          <CoverArt cover={project.cover} seed={project.id} size={96} />
        </button>
        <div className="pp-hero-text">
          <h1 className="pp-name">{project.name}</h1>
          <p className="pp-meta">
            <span className="pp-type">{typeLabel(project.type)}</span>
            {' · '}
            <span className="pp-count">
              {entryCountText(project.type, entries.length, project.targetCount)}
            </span>
          </p>
          {project.description && <p className="pp-description">{project.description}</p>}
        </div>
      </div>
      <div className="pp-dashboard">
        {progress.target !== undefined && (
          <div className="pp-card pp-card--progress">
            <h2>Progress</h2>
            <p className="pp-card-value">
              {entries.length} / {progress.target} {plural}
            </p>
            <div
              className="pp-progress"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={progress.target}
              aria-valuenow={Math.min(entries.length, progress.target)}
              aria-label={`Progress: ${entries.length} of ${progress.target} ${plural}`}
            >
              <div className="pp-progress-fill" style={{ width: `${Math.round(progress.ratio * 100)}%` }} />
            </div>
          </div>
        )}
        <div className="pp-card">
          <h2>Words</h2>
          <p className="pp-card-value">{stats.totalWords.toLocaleString()}</p>
        </div>
        {HAS_RUNTIME.has(project.type) ? (
          <div className="pp-card">
            <h2>Est. runtime</h2>
            <p className="pp-card-value">{formatRuntime(stats.estimatedRuntimeSeconds)}</p>
          </div>
        ) : (
          <div className="pp-card">
            <h2>Chapters</h2>
            <p className="pp-card-value">{entries.length}</p>
          </div>
        )}
        <div className="pp-card">
          <h2>Updated</h2>
          {/* Dated as the song cards are, so that one day reads the same everywhere. */}
          <p className="pp-card-value">{formatSongDate(project.updatedAt)}</p>
        </div>
      </div>
      <div className="pp-tracks-header">
        <h2 className="pp-tracks-title">{plural}</h2>
        <div className="pp-actions">
          <button type="button" className="pp-btn pp-new-song" onClick={() => props.onCreateSong(projectId)}>
            <Plus size={16} aria-hidden="true" /> New song
          </button>
          {props.onImportSong && (
            <button type="button" className="pp-btn" onClick={() => props.onImportSong?.(projectId)}>
              <Upload size={16} aria-hidden="true" /> Import song
            </button>
          )}
          <button type="button" className="pp-btn pp-add-songs" onClick={() => setOpen('add')}>
            Add {plural}
          </button>
        </div>
      </div>
      <TrackList
        projectId={projectId}
        entries={entries}
        itemPlural={plural}
        onOpenSong={props.onOpenSong}
        onPin={(entry) => setOpen({ pin: entry })}
        onRemove={removeSong}
        onReorder={sendOrder}
      />
      {open === 'edit' && <ProjectDialog mode="edit" project={project} onClose={() => setOpen(null)} />}
      {open === 'add' && (
        <AddSongsDialog
          allSongs={props.allSongs}
          memberIds={entries.map((e) => e.song.id)}
          itemPlural={plural}
          onCancel={() => setOpen(null)}
          onAdd={(ids) => {
            // Closes at once; the change follows.
            setOpen(null);
            void addSongs(ids);
          }}
        />
      )}
      {open === 'cover' && coverCopy && (
        <CoverEditor
          cover={coverCopy}
          resetSeed={project.id}
          onChange={setCoverCopy}
          onClose={() => void closeCover()}
        />
      )}
      {pin && (
        <PinVersionDialog
          projectId={projectId}
          songId={pin.song.id}
          songTitle={pin.song.title}
          currentPinnedVersionId={pin.membership.pinnedVersionId}
          onClose={() => setOpen(null)}
        />
      )}
      {open === 'delete' && (
        <ConfirmDialog
          title={trashOn ? 'Move to Recently Deleted?' : 'Delete project?'}
          message={
            trashOn
              ? `Move “${project.name}” to Recently Deleted? Your songs are not deleted — they stay in your library.`
              : `Delete “${project.name}”? Your songs are not deleted — they stay in your library.`
          }
          confirmLabel={trashOn ? 'Move to Recently Deleted' : 'Delete project'}
          danger
          confirming={del.isPending}
          onConfirm={() => void confirmDelete()}
          onCancel={() => setOpen(null)}
        />
      )}
    </section>
  );
}
