// The projects' service data as the views read it, and the cached queries each change refreshes.
import { useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useCallback } from 'react';

import { procedureResults, trpc, type ServiceProjectEntry } from '../api';
import { drawableCover, type ProjectCover } from './cover';
import { projectType, type ProjectType } from './types';

export const projectKeys = {
  list: [['project', 'list']] as QueryKey,
  allDetails: [['project', 'getById']] as QueryKey,
  detail: (id: string): QueryKey => [['project', 'getById'], { input: { id }, type: 'query' }],
  songList: [['song', 'list']] as QueryKey,
  trashList: [['trash', 'list']] as QueryKey,
  versions: (songId: string): QueryKey => [['song', 'listVersions'], { input: { songId } }],
};

export interface ProjectSummary {
  id: string;
  name: string;
  type: ProjectType;
  cover: ProjectCover;
  songCount: number;
  targetCount: number | null;
}

export interface ProjectDetail {
  id: string;
  name: string;
  type: ProjectType;
  description: string | null;
  targetCount: number | null;
  cover: ProjectCover;
  updatedAt: string;
  songs: ServiceProjectEntry[];
}

/** The answer of `project.list` as the views read it; an unreadable answer reads as none. */
export function readProjectList(data: unknown): ProjectSummary[] {
  const parsed = procedureResults['project.list'].safeParse(data);
  if (!parsed.success) return [];
  return parsed.data.map((p) => ({
    id: p.id,
    name: p.name,
    type: projectType(p.type),
    cover: drawableCover(p.cover, p.id),
    songCount: p.songCount,
    targetCount: p.targetCount ?? null,
  }));
}

export function readProjectDetail(data: unknown): ProjectDetail | null {
  const parsed = procedureResults['project.getById'].safeParse(data);
  if (!parsed.success) return null;
  const p = parsed.data;
  return {
    id: p.id,
    name: p.name,
    type: projectType(p.type),
    description: p.description ?? null,
    targetCount: p.targetCount ?? null,
    cover: drawableCover(p.cover, p.id),
    updatedAt: p.updatedAt,
    songs: p.songs,
  };
}

export function useProjectList(): { projects: ProjectSummary[]; isLoading: boolean } {
  const query = trpc.project.list.useQuery();
  return { projects: readProjectList(query.data), isLoading: query.isLoading };
}

export function useProjectDetail(id: string | null): { project: ProjectDetail | null; isLoading: boolean } {
  const query = trpc.project.getById.useQuery({ id: id ?? '' }, { enabled: id !== null });
  return { project: id === null ? null : readProjectDetail(query.data), isLoading: query.isLoading };
}

/** Refreshes the named cached queries, all at once; resolves when they are marked and refetching. */
export function useRefresh(): (...keys: QueryKey[]) => Promise<void> {
  const queryClient = useQueryClient();
  return useCallback(
    async (...keys: QueryKey[]) => {
      await Promise.all(keys.map((queryKey) => queryClient.invalidateQueries({ queryKey })));
    },
    [queryClient],
  );
}

/** Failures of membership changes show this one text. */
export const MEMBERSHIP_FAILED = "Could not update the project's songs. Please try again.";
