// A project to its file: the header as the project has it, the songs in position order with their pinned
// lyrics and voice notes, as compact JSON; over the size cap the recordings go and the lyrics stay.
import type { ProjectCover } from '../../projects/cover';
import { exportedSongPayload, type ExportableSong } from '../song-file/export';
import {
  orderedPayload,
  orderedRecording,
  utf8Length,
  type EncodedRecording,
  type SongFilePayload,
} from '../song-file/format';

export const PROJECT_BUNDLE_VERSION = 1;
export const PROJECT_BUNDLE_FORMAT = 'versari-project';
/** The largest bundle written with recordings, and the largest file accepted at import. */
export const MAX_PROJECT_BUNDLE_BYTES = 262_144_000;
export const PROJECT_FILE_FILTER = { name: 'Versari Project', extensions: ['vrsij'] };
export const PROJECT_FILE_TYPES = '.vrsij,application/json';
export const PROJECT_TYPES = ['album', 'ep', 'mixtape', 'book', 'setlist', 'other'] as const;
export type ProjectType = (typeof PROJECT_TYPES)[number];

/** Written as the project has it: a value it lacks is left out (undefined), an emptied one is null. */
export interface ProjectBundleHeader {
  name: string;
  type: ProjectType;
  description?: string | null;
  cover?: ProjectCover | null;
  targetCount?: number | null;
}

export interface PinnedLyrics {
  versionLabel: string;
  lyrics: string;
}

export interface ProjectBundleEntry {
  position: number;
  song: SongFilePayload;
  recordings: EncodedRecording[];
  pinned?: PinnedLyrics;
}

export interface ProjectBundle {
  version: typeof PROJECT_BUNDLE_VERSION;
  format: typeof PROJECT_BUNDLE_FORMAT;
  exportedAt: string;
  project: ProjectBundleHeader;
  entries: ProjectBundleEntry[];
}

export const versionLabel = (n: number) => `Version ${n}`;

export interface ProjectExportEntry {
  position: number;
  song: ExportableSong;
  pinned?: { versionNumber: number; lyrics: string };
  recordings: EncodedRecording[];
}

export interface ProjectBundleInput {
  exportedAt: string;
  project: ProjectBundleHeader;
  entries: ProjectExportEntry[];
  includeMetadata: boolean;
  includeRecordings: boolean;
}

export interface BuiltProjectBundle {
  bundle: ProjectBundle;
  byteLength: number;
  recordingsOmitted?: 'size-cap';
}

const orderedHeader = (header: ProjectBundleHeader) => ({
  name: header.name,
  type: header.type,
  ...(header.description !== undefined ? { description: header.description } : {}),
  ...(header.cover !== undefined ? { cover: header.cover } : {}),
  ...(header.targetCount !== undefined ? { targetCount: header.targetCount } : {}),
});

export function serializeProjectBundle(bundle: ProjectBundle): string {
  return JSON.stringify({
    version: bundle.version,
    format: bundle.format,
    exportedAt: bundle.exportedAt,
    project: orderedHeader(bundle.project),
    entries: bundle.entries.map((entry) => ({
      position: entry.position,
      song: orderedPayload(entry.song),
      recordings: entry.recordings.map(orderedRecording),
      ...(entry.pinned
        ? { pinned: { versionLabel: entry.pinned.versionLabel, lyrics: entry.pinned.lyrics } }
        : {}),
    })),
  });
}

function assemble(input: ProjectBundleInput, withRecordings: boolean): ProjectBundle {
  const entries = [...input.entries].sort((a, b) => a.position - b.position);
  return {
    version: PROJECT_BUNDLE_VERSION,
    format: PROJECT_BUNDLE_FORMAT,
    exportedAt: input.exportedAt,
    project: input.project,
    entries: entries.map((entry) => ({
      position: entry.position,
      song: exportedSongPayload(entry.song, input.includeMetadata),
      recordings: withRecordings ? entry.recordings : [],
      ...(entry.pinned
        ? { pinned: { versionLabel: versionLabel(entry.pinned.versionNumber), lyrics: entry.pinned.lyrics } }
        : {}),
    })),
  };
}

/** `cap` is the size limit, replaceable so tests can reach its boundary. */
export function buildProjectBundle(
  input: ProjectBundleInput,
  cap: number = MAX_PROJECT_BUNDLE_BYTES,
): BuiltProjectBundle {
  const measured = (bundle: ProjectBundle) => ({
    bundle,
    byteLength: utf8Length(serializeProjectBundle(bundle)),
  });
  if (!input.includeRecordings) return measured(assemble(input, false));
  const full = measured(assemble(input, true));
  if (full.byteLength <= cap) return full;
  return { ...measured(assemble(input, false)), recordingsOmitted: 'size-cap' };
}
