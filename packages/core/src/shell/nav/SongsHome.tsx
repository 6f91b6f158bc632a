import { Plus, Trash2, Upload } from 'lucide-react';

import type { SongTemplateId } from '../../editor/song-templates';
import { NewSongTemplateMenu } from './NewSongTemplateMenu';
import { ProjectScopePicker, type ScopeProject } from './ProjectScopePicker';
import { SongPill, type SongCardSong } from './SongPill';
import type { ProjectScope } from './views';
import './nav.css';

export interface SongsHomeProps {
  /** Already filtered by the scope, in the frame's order. */
  songs: readonly SongCardSong[];
  isLoading: boolean;
  projects: readonly ScopeProject[];
  projectScope: ProjectScope;
  onProjectScopeChange(scope: ProjectScope): void;
  hasUnfiledSongs: boolean;
  onOpenSong(id: string): void;
  /** A new song from the default template. */
  onNewSong(): void;
  onNewSongWithTemplate(templateId: SongTemplateId): void;
  defaultTemplate: string;
  /** Given only while importing is available. */
  onImportSong?: () => void;
  onDeleteSong(id: string): void;
  /** Why the service could not take a song's last change; undefined for a song in step or on its way. */
  sendProblem?: (id: string) => string | undefined;
  trashCount: number;
  showTrash: boolean;
  isTrashError: boolean;
  onOpenTrash(): void;
}

const SKELETON_CARDS = 6;

export function trashButtonLabel(count: number, isError: boolean): string {
  if (isError) return 'Recently Deleted';
  return `Recently Deleted, ${count}${count === 1 ? ' item' : ' items'}`;
}

export function SongsHome(props: SongsHomeProps) {
  const { songs, isLoading, projects, projectScope, onProjectScopeChange, onNewSong, onImportSong } = props;
  // Callbacks are called without the click event: the frame's actions take optional arguments of their own.
  return (
    <div className="ysp-panel">
      <div className="ysp-header">
        <h1 className="ysp-title">Your Songs</h1>
        <div className="ysp-actions">
          {props.showTrash && (
            <button
              type="button"
              className="ysp-trash-btn"
              data-testid="songs.trash.open"
              aria-label={trashButtonLabel(props.trashCount, props.isTrashError)}
              onClick={() => props.onOpenTrash()}
            >
              <Trash2 size={16} />
              {props.trashCount > 0 && <span className="ysp-trash-count">{props.trashCount}</span>}
            </button>
          )}
          {onImportSong && (
            <button type="button" className="ysp-import-btn" onClick={() => onImportSong()}>
              <Upload size={16} /> Import Song
            </button>
          )}
          <button type="button" className="ysp-new-btn" onClick={() => onNewSong()}>
            <Plus size={16} /> New Song
          </button>
          <NewSongTemplateMenu
            defaultTemplate={props.defaultTemplate}
            onSelect={props.onNewSongWithTemplate}
          />
        </div>
      </div>
      {projects.length > 0 && (
        <div className="ysp-scope-row">
          <ProjectScopePicker
            projects={projects}
            scope={projectScope}
            onChange={onProjectScopeChange}
            hasUnfiled={props.hasUnfiledSongs}
          />
        </div>
      )}
      {isLoading ? (
        <div className="ysp-grid" role="status" aria-busy="true">
          <span className="ysp-sr-only">Loading your songs…</span>
          {Array.from({ length: SKELETON_CARDS }, (_, i) => (
            <div key={i} className="ysp-skeleton-card" aria-hidden="true" />
          ))}
        </div>
      ) : songs.length === 0 && projectScope !== 'all' ? (
        <div className="ysp-empty">
          <p className="ysp-empty-body">No songs here.</p>
          <button type="button" className="ysp-clear-filter" onClick={() => onProjectScopeChange('all')}>
            Show all songs
          </button>
        </div>
      ) : songs.length === 0 ? (
        <div className="ysp-empty">
          <h2 className="ysp-empty-headline">Write your first lyric</h2>
          <p className="ysp-empty-body">Songs you create or import will show up here.</p>
          <button type="button" className="ysp-new-btn" onClick={() => onNewSong()}>
            <Plus size={16} /> Create your first song
          </button>
        </div>
      ) : (
        <div className="ysp-grid">
          {songs.map((song) => (
            <SongPill
              key={song.id}
              song={song}
              onOpen={props.onOpenSong}
              onDelete={props.onDeleteSong}
              sendProblem={props.sendProblem?.(song.id)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
