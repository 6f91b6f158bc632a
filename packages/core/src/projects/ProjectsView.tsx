// The sidebar view "Projects": the gallery while no project is open, else that project's workspace.
import { useState } from 'react';

import { ProjectDialog } from './ProjectDialog';
import { ProjectGallery, type TrashButtonProps } from './ProjectGallery';
import { ProjectWorkspace } from './ProjectWorkspace';
import { useProjectList } from './queries';
import './projects.css';

export interface ProjectsViewProps extends TrashButtonProps {
  allSongs: readonly { id: string; title: string }[];
  openId: string | null;
  onOpenIdChange(id: string | null): void;
  onOpenSong(songId: string): void;
  onCreateSongInProject(projectId: string): void;
  /** Absent: the song-file import is not offered in the workspace. */
  onImportSongInProject?: (projectId: string) => void;
  /** Absent: the project-file import is not offered in the gallery. */
  onImportProject?: () => void;
  /** Absent: the workspace offers no export. */
  onExportProject?: (projectId: string) => void;
}

export function ProjectsView(props: ProjectsViewProps) {
  const { projects, isLoading } = useProjectList();
  const [creating, setCreating] = useState(false);
  const { openId, onOpenIdChange } = props;
  return (
    <div className="pp-view">
      {openId === null ? (
        <ProjectGallery
          projects={projects}
          isLoading={isLoading}
          onOpen={onOpenIdChange}
          onNew={() => setCreating(true)}
          onImport={props.onImportProject}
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
          onExport={props.onExportProject}
          onDeleted={() => onOpenIdChange(null)}
        />
      )}
      {creating && (
        <ProjectDialog mode="create" onClose={() => setCreating(false)} onCreated={onOpenIdChange} />
      )}
    </div>
  );
}
