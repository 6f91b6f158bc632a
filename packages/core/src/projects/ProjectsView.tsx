// The sidebar view "Projects": the gallery while no project is open, else that project's workspace.
import { useState } from 'react';

import { ProjectDialog } from './ProjectDialog';
import { ProjectGallery, type TrashButtonProps } from './ProjectGallery';
import { ProjectWorkspace } from './ProjectWorkspace';
import { projectsLoadFailed, useProjectList } from './queries';
import { useProjectFiles, type LocalSongAccess } from './use-project-files';
import './projects.css';

export interface ProjectsViewProps extends TrashButtonProps {
  allSongs: readonly { id: string; title: string }[];
  openId: string | null;
  onOpenIdChange(id: string | null): void;
  onOpenSong(songId: string): void;
  onCreateSongInProject(projectId: string): void;
  /** Absent: the song-file import is not offered in the workspace. */
  onImportSongInProject?: (projectId: string) => void;
  /** Absent: the view's own project-file import. */
  onImportProject?: () => void;
  /** Absent: the view's own project-file export. */
  onExportProject?: (projectId: string) => void;
  /** How the view's import and export reach this device's songs. */
  localSongs?: LocalSongAccess;
}

export function ProjectsView(props: ProjectsViewProps) {
  const list = useProjectList();
  const { projects, isLoading } = list;
  const [creating, setCreating] = useState(false);
  const { openId, onOpenIdChange } = props;
  const files = useProjectFiles(onOpenIdChange, props.localSongs);
  return (
    <div className="pp-view">
      {openId === null ? (
        <ProjectGallery
          projects={projects}
          isLoading={isLoading}
          loadError={list.error === null ? null : projectsLoadFailed(list.error)}
          isRetrying={list.isRetrying}
          onRetry={list.retry}
          onOpen={onOpenIdChange}
          onNew={() => setCreating(true)}
          onImport={props.onImportProject ?? files.importProject}
          trashCount={props.trashCount}
          showTrash={props.showTrash}
          isTrashError={props.isTrashError}
          onOpenTrash={props.onOpenTrash}
        />
      ) : (
        <ProjectWorkspace
          key={openId}
          projectId={openId}
          allSongs={props.allSongs}
          onBack={() => onOpenIdChange(null)}
          onOpenSong={props.onOpenSong}
          onCreateSong={props.onCreateSongInProject}
          onImportSong={props.onImportSongInProject}
          onExport={props.onExportProject ?? files.exportProject}
          onDeleted={() => onOpenIdChange(null)}
        />
      )}
      {files.dialogs}
      {creating && (
        <ProjectDialog mode="create" onClose={() => setCreating(false)} onCreated={onOpenIdChange} />
      )}
    </div>
  );
}
