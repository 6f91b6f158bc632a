// The projects' service data as the views read it, and the cached queries each change refreshes.
import { useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useCallback } from 'react';

import { isNetworkError, procedureResults, serviceErrorCode, trpc, type ServiceProjectEntry } from '../api';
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
  return parseProjectList(data) ?? [];
}

/** The list, or null when the answer is not one. */
function parseProjectList(data: unknown): ProjectSummary[] | null {
  const parsed = procedureResults['project.list'].safeParse(data);
  if (!parsed.success) return null;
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

/** Why a read of the service failed, as a sentence the load-error line ends with. */
function failureReason(error: unknown): string {
  if (isNetworkError(error)) return 'The service could not be reached. Check your connection.';
  const message = error instanceof Error ? error.message.trim() : '';
  if (!message) return 'The service did not say why.';
  return /[.!?]$/.test(message) ? message : `${message}.`;
}

export const projectsLoadFailed = (error: unknown) => `Could not load your projects. ${failureReason(error)}`;
export const projectLoadFailed = (error: unknown) => `Could not load this project. ${failureReason(error)}`;
export const UNREADABLE_ANSWER = new Error("The service's answer could not be read.");
export const PROJECT_GONE =
  'This project is not in your account any more. It may have been deleted elsewhere.';

export interface ProjectListState {
  projects: ProjectSummary[];
  isLoading: boolean;
  /** The failure, while there is no list to show; the views say so instead of showing an empty gallery. */
  error: unknown;
  isRetrying: boolean;
  retry(): void;
}

export function useProjectList(): ProjectListState {
  const query = trpc.project.list.useQuery();
  const projects = query.data === undefined ? [] : parseProjectList(query.data);
  const error =
    projects === null ? UNREADABLE_ANSWER : query.data === undefined && query.isError ? query.error : null;
  return {
    projects: projects ?? [],
    isLoading: query.isLoading,
    error,
    isRetrying: query.isFetching,
    retry: () => void query.refetch(),
  };
}

export interface ProjectDetailState {
  project: ProjectDetail | null;
  isLoading: boolean;
  /** The failure, while there is no project to show. */
  error: unknown;
  /** The service no longer has the project (deleted elsewhere), also after it was shown. */
  isGone: boolean;
  isRetrying: boolean;
  retry(): void;
}

export function useProjectDetail(id: string | null): ProjectDetailState {
  const query = trpc.project.getById.useQuery(
    { id: id ?? '' },
    {
      enabled: id !== null,
      // Asking again will not bring a deleted project back.
      retry: (failures, error) => serviceErrorCode(error) !== 'NOT_FOUND' && failures < 1,
    },
  );
  const project = id === null ? null : readProjectDetail(query.data);
  const error =
    query.data !== undefined && project === null
      ? UNREADABLE_ANSWER
      : project === null && query.isError
        ? query.error
        : null;
  return {
    project,
    isLoading: query.isLoading,
    error,
    isGone: query.isError && serviceErrorCode(query.error) === 'NOT_FOUND',
    isRetrying: query.isFetching,
    retry: () => void query.refetch(),
  };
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
