// The projects view without an open project: its header and the grid of project cards.
import { Plus, Trash2, Upload } from 'lucide-react';

import { trashButtonLabel } from '../shell/nav/SongsHome';
import { CoverArt } from './CoverArt';
import { LoadError } from './LoadError';
import type { ProjectSummary } from './queries';
import { entryCountText, typeLabel } from './types';

export interface TrashButtonProps {
  trashCount: number;
  showTrash: boolean;
  isTrashError: boolean;
  onOpenTrash(): void;
}

export interface ProjectGalleryProps extends TrashButtonProps {
  projects: ProjectSummary[];
  isLoading: boolean;
  /** The list's failure text, while there is no list: shown with "Try again", never as an empty gallery. */
  loadError?: string | null;
  isRetrying?: boolean;
  onRetry?: () => void;
  onOpen(id: string): void;
  onNew(): void;
  /** Absent: the project-file import is not offered. */
  onImport?: () => void;
}

export function ProjectCard({ project, onOpen }: { project: ProjectSummary; onOpen(): void }) {
  return (
    <button type="button" className="project-card" onClick={onOpen}>
      <CoverArt cover={project.cover} seed={project.id} size={140} />
      <span className="project-card-name" title={project.name}>
        {project.name}
      </span>
      <span className="project-card-type">{typeLabel(project.type)}</span>
      <span className="project-card-count">
        {entryCountText(project.type, project.songCount, project.targetCount)}
      </span>
    </button>
  );
}

export function ProjectGallery(props: ProjectGalleryProps) {
  const { projects } = props;
  return (
    <section className="pp-gallery" aria-label="Projects">
      <header className="pp-header">
        <h1 className="pp-title">Projects</h1>
        <div className="pp-actions">
          {props.showTrash && (
            <button
              type="button"
              className="pp-trash-btn"
              data-testid="projects.trash.open"
              aria-label={trashButtonLabel(props.trashCount, props.isTrashError)}
              onClick={() => props.onOpenTrash()}
            >
              <Trash2 size={16} aria-hidden="true" />
              {props.trashCount > 0 && <span className="pp-trash-count">{props.trashCount}</span>}
            </button>
          )}
          {props.onImport && (
            <button type="button" className="pp-btn" onClick={props.onImport}>
              <Upload size={16} aria-hidden="true" /> Import project
            </button>
          )}
          <button type="button" className="pp-btn pp-btn--primary pp-new" onClick={props.onNew}>
            <Plus size={16} aria-hidden="true" /> New project
          </button>
        </div>
      </header>
      {props.loadError ? (
        <LoadError
          text={props.loadError}
          retrying={props.isRetrying ?? false}
          onRetry={() => props.onRetry?.()}
        />
      ) : props.isLoading ? null : projects.length === 0 ? (
        <div className="pp-empty">
          <h2>Group your songs into albums, books, or setlists</h2>
          <p>A project is an ordered collection — an album for musicians, a book for writers.</p>
          <button type="button" className="pp-btn pp-btn--primary" onClick={props.onNew}>
            Create your first project
          </button>
        </div>
      ) : (
        <div className="pp-grid">
          {projects.map((project) => (
            <ProjectCard key={project.id} project={project} onOpen={() => props.onOpen(project.id)} />
          ))}
        </div>
      )}
    </section>
  );
}
