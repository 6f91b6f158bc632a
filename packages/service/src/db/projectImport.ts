// A project file's contents made into a new project with new songs, in one transaction: a refusal anywhere
// creates nothing.
import { newId } from '../auth/tokens.js';
import type { Caller, ProjectImport, ProjectImportInput, ProjectImportResult } from '../services.js';
import type { Db } from './open.js';
import type { ProjectStore } from './projects.js';
import type { SongStore } from './songs.js';

export class ProjectImportStore implements ProjectImport {
  constructor(
    private readonly db: Db,
    private readonly projects: ProjectStore,
    private readonly songs: SongStore,
  ) {}

  importBundle(caller: Caller, input: ProjectImportInput): ProjectImportResult {
    const run = this.db.transaction((): ProjectImportResult => {
      // A taken name gets a counted suffix, as a restore does: an import never fails for it.
      const name = this.projects.uniqueName(caller.userId, input.project.name, '');
      const { id: projectId } = this.projects.create(caller, { ...input.project, name });
      // Filed in position order, so the project lists them in the file's order.
      const entries = [...input.entries].sort((a, b) => a.position - b.position);
      const songs = entries.map((entry) => {
        const songId = newId('song');
        const pin = this.songs.importSong(caller, songId, entry.song, projectId, entry.pinned?.lyrics);
        if (pin !== null) this.projects.setPinnedVersion(caller, projectId, songId, String(pin));
        return { position: entry.position, createdSongId: songId };
      });
      return { projectId, songs };
    });
    return run();
  }
}
