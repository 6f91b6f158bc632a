// Which of the account's songs the songs home shows: the local songs joined with the service's project
// memberships, narrowed by the chosen scope.
import type { Song } from '../../storage/syncDatabase';
import type { ProjectScope } from '../nav/views';

export type SongWithProjects = Song & { projectIds: string[] };

/** Every local song, in the local store's order, with the project ids the service lists for it. */
export function withProjectIds(
  songs: readonly Song[],
  serviceSongs: readonly { id: string; projectIds: readonly string[] }[],
): SongWithProjects[] {
  const memberships = new Map(serviceSongs.map((song) => [song.id, song.projectIds]));
  return songs.map((song) => ({ ...song, projectIds: [...(memberships.get(song.id) ?? [])] }));
}

export function filterSongsByScope<T extends { projectIds: readonly string[] }>(
  songs: readonly T[],
  scope: ProjectScope,
): T[] {
  if (scope === 'all') return [...songs];
  if (scope === 'unfiled') return songs.filter((song) => song.projectIds.length === 0);
  return songs.filter((song) => song.projectIds.includes(scope));
}
