// The projects view's file actions: a project to a bundle or a manuscript, and a parsed bundle into a new
// project whose voice notes follow.
import { procedureResults } from '../../api';
import { saveTextFile } from '../../api/bridges';
import type { ProjectDetail } from '../../projects/queries';
import type { PullSongs } from '../../sync/useSongSync';
import { renderProjectManuscript } from '../manuscript/render';
import { collectSongRecordings } from '../song-file/export';
import { nameAsFileName } from '../song-file/file-name';
import {
  PROJECT_FILE_FILTER,
  buildProjectBundle,
  serializeProjectBundle,
  type ProjectBundle,
  type ProjectBundleHeader,
  type ProjectExportEntry,
} from './build';
import type { Recording } from '../../audio/recordings';
import { generateClientId } from '../../storage/clientId';
import { withImportJournal, type ProjectImportJournal } from '../import-journal/journal';
import { decodeBundleRecordings, storeBundleRecordings, type CreatedSong } from './restore';

export const RECORDINGS_OMITTED =
  'Recordings were omitted — the bundle exceeded the size limit. A lyrics-only file was exported.';
const MARKDOWN_FILTER = { name: 'Markdown', extensions: ['md'] };

export interface ProjectExport {
  project: ProjectDetail;
  format: 'vrsij' | 'manuscript';
  includeRecordings: boolean;
  prefs: { exportIncludeMetadata: boolean; includeVoiceNotes: boolean };
  now?: Date;
  save?: typeof saveTextFile;
}

/** A song's content as this device holds it. */
export interface LocalSongContent {
  title: string;
  lyrics: string;
  bpm?: number | null;
  key?: string | null;
  genre?: string | null;
  metronomeSettings?: Record<string, unknown> | null;
}

/**
 * The project with the content of each song whose last change has not reached the service yet as this device
 * holds it: an export holds the lyrics as they are now, also while the service cannot be reached.
 */
export function withPendingEdits(
  project: ProjectDetail,
  pendingSong: (songId: string) => LocalSongContent | undefined,
): ProjectDetail {
  return {
    ...project,
    songs: project.songs.map((entry) => {
      const local = pendingSong(entry.song.id);
      if (!local) return entry;
      const { title, lyrics, bpm, key, genre, metronomeSettings } = local;
      return { ...entry, song: { ...entry.song, title, lyrics, bpm, key, genre, metronomeSettings } };
    }),
  };
}

/** saved: false when the user cancelled the save dialog; warning: the dialog stays open showing it. */
export async function exportProjectFile({
  project,
  format,
  includeRecordings,
  prefs,
  now = new Date(),
  save = saveTextFile,
}: ProjectExport): Promise<{ saved: boolean; warning?: string }> {
  const withRecordings = includeRecordings && format === 'vrsij' && prefs.includeVoiceNotes;
  const entries: ProjectExportEntry[] = await Promise.all(
    project.songs.map(async ({ song, membership }, index) => ({
      position: membership.position ?? index,
      song: { ...song, lyrics: song.lyrics ?? '' },
      ...(membership.pinnedVersion
        ? {
            pinned: {
              versionNumber: membership.pinnedVersion.versionNumber,
              lyrics: membership.pinnedVersion.lyrics,
            },
          }
        : {}),
      recordings: withRecordings ? await collectSongRecordings(song.id) : [],
    })),
  );
  const header: ProjectBundleHeader = {
    name: project.name,
    type: project.type,
    description: project.description,
    cover: project.cover,
    targetCount: project.targetCount,
  };
  const built = buildProjectBundle({
    exportedAt: now.toISOString(),
    project: header,
    entries,
    includeMetadata: prefs.exportIncludeMetadata,
    includeRecordings: format === 'vrsij' && includeRecordings,
  });
  if (format === 'manuscript') {
    const saved = await save({
      data: renderProjectManuscript(built.bundle),
      suggestedName: nameAsFileName(project.name, 'md'),
      filter: MARKDOWN_FILTER,
      confirm: true,
    });
    return { saved };
  }
  const saved = await save({
    data: serializeProjectBundle(built.bundle),
    suggestedName: nameAsFileName(project.name, 'vrsij'),
    filter: PROJECT_FILE_FILTER,
    confirm: true,
  });
  return built.recordingsOmitted && saved ? { saved, warning: RECORDINGS_OMITTED } : { saved };
}

/**
 * What `project.importBundle` takes: recordings stay on the device, empty or absent fields stay out. With `ids`
 * the project and its songs take the ids given, so that sending it again makes no second copy.
 */
export function importBundleInput(
  bundle: ProjectBundle,
  ids?: { projectId: string; songs: readonly CreatedSong[] },
) {
  const { name, type, description, targetCount, cover } = bundle.project;
  const songIds = new Map(ids?.songs.map((song) => [song.position, song.createdSongId]));
  return {
    ...(ids ? { id: ids.projectId } : {}),
    project: {
      name,
      type,
      ...(description ? { description } : {}),
      ...(typeof targetCount === 'number' ? { targetCount } : {}),
      ...(cover ? { cover } : {}),
    },
    entries: bundle.entries.map((entry) => {
      const songId = songIds.get(entry.position);
      return {
        position: entry.position,
        ...(songId !== undefined ? { songId } : {}),
        song: entry.song,
        ...(entry.pinned ? { pinned: entry.pinned } : {}),
      };
    }),
  };
}

export type ImportBundleInput = ReturnType<typeof importBundleInput>;

interface ProjectImportCalls {
  importBundle(input: ImportBundleInput): Promise<unknown>;
  /** Brings the songs the service made onto this device; answers the ids it now holds. */
  pullSongs?: PullSongs | undefined;
  onProgress(done: number, total: number): void;
}

export interface ProjectImport extends ProjectImportCalls {
  bundle: ProjectBundle;
  includeRecordings: boolean;
  /** The account whose journal records the import while it runs; without one none is kept. */
  accountId?: string | undefined;
}

export const songsNotHere = (missing: number, total: number) =>
  `Project imported, but ${missing} of ${total} ${total === 1 ? 'song' : 'songs'} could not be brought to this device yet. ${missing === 1 ? 'It' : 'They'} will appear once the connection is back.`;

/**
 * The new project's id, and the notice when some of its songs are not on this device yet or some recordings could
 * not be restored. The songs the service made are pulled before it answers, so they open at once. Rejects on
 * failure. The ids are fixed before the first write and the run is journalled, so an import the app does not live
 * to finish can be finished at the next start without a second copy.
 */
export async function importProjectFile({
  bundle,
  includeRecordings,
  accountId,
  ...calls
}: ProjectImport): Promise<{ projectId: string; notice?: string }> {
  const songs = [...bundle.entries]
    .sort((a, b) => a.position - b.position)
    .map((entry) => ({ position: entry.position, createdSongId: generateClientId('song') }));
  const input = importBundleInput(bundle, { projectId: generateClientId('project'), songs });
  const total = includeRecordings
    ? bundle.entries.reduce((sum, entry) => sum + entry.recordings.length, 0)
    : 0;
  const recordings = includeRecordings ? decodeBundleRecordings(bundle, songs) : null;
  const journal: ProjectImportJournal | null = accountId
    ? {
        id: generateClientId('import'),
        accountId,
        kind: 'project',
        name: bundle.project.name,
        startedAt: new Date().toISOString(),
        total,
        input,
        recordings: (recordings ?? []).filter((r): r is Recording => r !== null),
      }
    : null;
  return withImportJournal(journal, () => runProjectImport(input, recordings, total, calls));
}

/** The import's writes, in order; run again with the same input and notes, it adds only what is missing. */
export async function runProjectImport(
  input: ImportBundleInput,
  recordings: readonly (Recording | null)[] | null,
  total: number,
  { importBundle, pullSongs, onProgress }: ProjectImportCalls,
): Promise<{ projectId: string; notice?: string }> {
  const result = procedureResults['project.importBundle'].parse(await importBundle(input));
  const notices: string[] = [];
  if (pullSongs && result.songs.length > 0) {
    const ids = result.songs.map((song) => song.createdSongId);
    const here = await pullSongs(ids).catch((): string[] => []);
    const missing = ids.length - here.length;
    if (missing > 0) notices.push(songsNotHere(missing, ids.length));
  }
  if (recordings) {
    const restored = await storeBundleRecordings(recordings, onProgress);
    const missing = total - restored;
    if (missing > 0)
      notices.push(
        `Project imported, but ${missing} of ${total} ${missing === 1 ? 'recording' : 'recordings'} could not be restored.`,
      );
  }
  return notices.length === 0
    ? { projectId: result.projectId }
    : { projectId: result.projectId, notice: notices.join(' ') };
}
