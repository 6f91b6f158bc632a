// Reading a project file: refused for its first fault in a fixed order; entries the service could not take are
// skipped and counted, the rest ordered by position and renumbered from 0.
import { readProjectCover } from '../../projects/cover';
import { overCap } from '../song-file/format';
import { fileVersion, isObject, readJson, readRecordings, readSongPayload } from '../song-file/parse';
import type { SongFilePayload } from '../song-file/format';
import {
  MAX_PROJECT_BUNDLE_BYTES,
  PROJECT_BUNDLE_FORMAT,
  PROJECT_BUNDLE_VERSION,
  PROJECT_TYPES,
  type PinnedLyrics,
  type ProjectBundle,
  type ProjectBundleEntry,
  type ProjectBundleHeader,
  type ProjectType,
} from './build';

export const PROJECT_NAME_MAX = 120;
export const PROJECT_DESCRIPTION_MAX = 2_000;
export const PROJECT_TARGET_MAX = 500;
export const VERSION_LABEL_MAX = 100;
/** The service's song shape. */
export const SONG_LIMITS = { titleMax: 255, lyricsMax: 1_000_000, keyMax: 50, genreMax: 100 } as const;

export type ProjectFileResult =
  { ok: true; bundle: ProjectBundle; skippedEntries: number } | { ok: false; error: string };

const fitsService = (song: SongFilePayload) =>
  song.title.length >= 1 &&
  song.title.length <= SONG_LIMITS.titleMax &&
  song.lyrics.length <= SONG_LIMITS.lyricsMax &&
  (song.key ?? '').length <= SONG_LIMITS.keyMax &&
  (song.genre ?? '').length <= SONG_LIMITS.genreMax;

function readHeader(value: unknown): ProjectBundleHeader | null {
  if (!isObject(value) || typeof value.name !== 'string') return null;
  const name = value.name.trim().slice(0, PROJECT_NAME_MAX);
  if (!name) return null;
  const { type, description, targetCount } = value;
  const cover = readProjectCover(value.cover);
  return {
    name,
    type: PROJECT_TYPES.includes(type as ProjectType) ? (type as ProjectType) : 'other',
    ...(typeof description === 'string'
      ? { description: description.slice(0, PROJECT_DESCRIPTION_MAX) }
      : {}),
    ...(cover ? { cover } : {}),
    ...(typeof targetCount === 'number' &&
    Number.isInteger(targetCount) &&
    targetCount >= 1 &&
    targetCount <= PROJECT_TARGET_MAX
      ? { targetCount }
      : {}),
  };
}

function readPinned(value: unknown): PinnedLyrics | undefined {
  if (!isObject(value) || typeof value.versionLabel !== 'string' || typeof value.lyrics !== 'string') {
    return undefined;
  }
  const versionLabel = value.versionLabel.trim().slice(0, VERSION_LABEL_MAX);
  if (!versionLabel || value.lyrics.length > SONG_LIMITS.lyricsMax) return undefined;
  return { versionLabel, lyrics: value.lyrics };
}

/** `cap` is the size limit, replaceable so tests can reach its boundary. */
export function parseProjectBundle(text: string, cap: number = MAX_PROJECT_BUNDLE_BYTES): ProjectFileResult {
  if (overCap(text, cap)) return { ok: false, error: 'This project file is too large to import.' };
  const value = readJson(text);
  if (value === undefined) return { ok: false, error: "This isn't a valid Versari project file." };
  if (!isObject(value) || value.format !== PROJECT_BUNDLE_FORMAT) {
    return {
      ok: false,
      error:
        isObject(value) && value.format === 'versari-song'
          ? 'This is a single song, not a project. Use "Import Song" instead.'
          : "This isn't a Versari project file.",
    };
  }
  if (fileVersion(value) > PROJECT_BUNDLE_VERSION) {
    return {
      ok: false,
      error: 'This project was exported by a newer version of Versari. Please update to import it.',
    };
  }
  const project = readHeader(value.project);
  if (!project) return { ok: false, error: 'This Versari project file is missing its name.' };
  const elements: unknown[] = Array.isArray(value.entries) ? (value.entries as unknown[]) : [];
  const kept: ProjectBundleEntry[] = [];
  let skippedEntries = 0;
  elements.forEach((element, index) => {
    const song = isObject(element) ? readSongPayload(element.song) : null;
    if (!song || !fitsService(song) || !isObject(element)) {
      skippedEntries += 1;
      return;
    }
    const pinned = readPinned(element.pinned);
    kept.push({
      position: typeof element.position === 'number' ? element.position : index,
      song,
      recordings: readRecordings(element.recordings),
      ...(pinned ? { pinned } : {}),
    });
  });
  // Array sort is stable: equal positions keep their file order.
  const entries = kept
    .sort((a, b) => a.position - b.position)
    .map((entry, position) => ({ ...entry, position }));
  return {
    ok: true,
    skippedEntries,
    bundle: {
      version: PROJECT_BUNDLE_VERSION,
      format: PROJECT_BUNDLE_FORMAT,
      exportedAt: typeof value.exportedAt === 'string' ? value.exportedAt : '',
      project,
      entries,
    },
  };
}
