// The open song's versions, project links and certificates as the version panel reads them, and the cached
// queries each of its changes refreshes.
import { keepPreviousData, type QueryKey } from '@tanstack/react-query';
import { useMemo } from 'react';

import { procedureResults, trpc, type ServiceSongVersion } from '../api';
import { readProjectList } from '../projects/queries';

export const VERSION_PAGE_SIZE = 20;
export const VERSION_LIST_CAP = 100;

export const versionKeys = {
  list: (songId: string): QueryKey => [['song', 'listVersions'], { input: { songId } }],
  songList: [['song', 'list']] as QueryKey,
  song: (id: string): QueryKey => [['song', 'getById'], { input: { id } }],
  projectList: [['project', 'list']] as QueryKey,
  project: (id: string): QueryKey => [['project', 'getById'], { input: { id } }],
  allProjects: [['project', 'getById']] as QueryKey,
  allCertificates: [['timestamp', 'list']] as QueryKey,
};

export type SongVersion = ServiceSongVersion;

/** One project the song belongs to, with the version it pins (null: it follows the latest lyrics). */
export interface SongProjectLink {
  projectId: string;
  projectName: string;
  pinnedVersionId: string | null;
}

export interface VersionList {
  items: SongVersion[];
  hasMore: boolean;
  isLoading: boolean;
  /** The failure's text, or null; an answer of the wrong shape reads as a failure without a message. */
  error: string | null;
}

export function useVersionList(songId: string | null, limit: number): VersionList {
  const query = trpc.song.listVersions.useQuery(
    { songId: songId ?? '', limit },
    {
      enabled: songId !== null,
      // The panel opening is when the user looks: a version saved since the last read (a conflict kept, a save
      // from another device) must be there, however fresh the cached list is.
      refetchOnMount: 'always',
      // A larger page of the same song keeps the answer on show while it loads; another song's never shows.
      placeholderData: (previous, previousQuery) =>
        (previousQuery?.queryKey[1] as { input?: { songId?: string } } | undefined)?.input?.songId === songId
          ? keepPreviousData(previous)
          : undefined,
    },
  );
  const { data, isError, error } = query;
  // Parsed once per answer: the panel follows the list by identity.
  return useMemo((): VersionList => {
    if (isError)
      return { items: [], hasMore: false, isLoading: false, error: error?.message || 'Failed to load versions.' };
    if (data === undefined) return { items: [], hasMore: false, isLoading: true, error: null };
    const parsed = procedureResults['song.listVersions'].safeParse(data);
    if (!parsed.success) return { items: [], hasMore: false, isLoading: false, error: 'Failed to load versions.' };
    return { items: parsed.data.items, hasMore: parsed.data.hasMore, isLoading: false, error: null };
  }, [data, isError, error]);
}

/** The song's `projectLinks` named from the project list; a link to a project not listed is dropped. */
export function songProjectLinks(songList: unknown, projectList: unknown, songId: string): SongProjectLink[] {
  const songs = procedureResults['song.list'].safeParse(songList);
  if (!songs.success) return [];
  const names = new Map(readProjectList(projectList).map((p) => [p.id, p.name]));
  const links = songs.data.find((song) => song.id === songId)?.projectLinks ?? [];
  return links.flatMap((link) => {
    const projectName = names.get(link.projectId);
    return projectName === undefined
      ? []
      : [{ projectId: link.projectId, projectName, pinnedVersionId: link.pinnedVersionId ?? null }];
  });
}

export function useSongProjectLinks(songId: string | null): SongProjectLink[] {
  const songs = trpc.song.list.useQuery();
  const projects = trpc.project.list.useQuery();
  return songId === null ? [] : songProjectLinks(songs.data, projects.data, songId);
}

/** The song's certificates by the version they certify. */
export function useCertificatesByVersion(songId: string | null): Map<string, string> {
  const query = trpc.timestamp.list.useQuery({ songId: songId ?? '' }, { enabled: songId !== null });
  const parsed = procedureResults['timestamp.list'].safeParse(query.data);
  const byVersion = new Map<string, string>();
  if (songId === null || !parsed.success) return byVersion;
  for (const item of parsed.data.items) if (item.songVersionId) byVersion.set(item.songVersionId, item.id);
  return byVersion;
}

/** The current version: the first listed whose lyrics equal the stored lyrics exactly. */
export function currentVersionNumber(items: readonly SongVersion[], currentLyrics: string): number | null {
  return items.find((v) => v.lyrics === currentLyrics)?.versionNumber ?? null;
}

/** What a delete confirmation adds when the version is pinned somewhere. */
export function pinWarning(projectNames: readonly string[]): string {
  if (projectNames.length === 0) return '';
  const names = projectNames.map((name) => `"${name}"`).join(', ');
  return ` This version is pinned in ${names} — deleting clears ${projectNames.length === 1 ? 'that pin' : 'those pins'}.`;
}
