// A project file's contents made into a new project with new songs, in one transaction: a refusal anywhere
// creates nothing. Sent again with the ids of a project it already made, it makes nothing and answers the same.
import { TRPCError } from '@trpc/server';

import { newId } from '../auth/tokens.js';
import type { Caller, ProjectImport, ProjectImportInput, ProjectImportResult } from '../services.js';
import { prepared, type Db } from './open.js';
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
      const entries = [...input.entries].sort((a, b) => a.position - b.position);
      if (input.id !== undefined && this.alreadyMade(caller, input.id)) {
        return {
          projectId: input.id,
          songs: entries.map((entry) => ({ position: entry.position, createdSongId: entry.songId ?? '' })),
        };
      }
      // A taken name gets a counted suffix, as a restore does: an import never fails for it.
      const name = this.projects.uniqueName(caller.userId, input.project.name, '');
      const { id: projectId } = this.projects.create(caller, { ...input.project, name }, input.id);
      // Filed in position order, so the project lists them in the file's order.
      const songs = entries.map((entry) => {
        const songId = entry.songId ?? newId('song');
        const pin = this.songs.importSong(caller, songId, entry.song, projectId, entry.pinned?.lyrics);
        if (pin !== null) this.projects.setPinnedVersion(caller, projectId, songId, String(pin));
        return { position: entry.position, createdSongId: songId };
      });
      return { projectId, songs };
    });
    return run();
  }

  /** True when this account already has the project; another account's id is refused. */
  private alreadyMade(caller: Caller, id: string): boolean {
    const row = prepared(this.db, 'SELECT user_id FROM projects WHERE id = ?').get(id) as
      { user_id: string } | undefined;
    if (row === undefined) return false;
    if (row.user_id === caller.userId) return true;
    throw new TRPCError({ code: 'CONFLICT', message: 'A project with this id already exists.' });
  }
}
