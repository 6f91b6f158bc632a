// The projects view's file actions: a project to a bundle or a manuscript, and a parsed bundle into a new
// project whose voice notes follow.
import { procedureResults } from '../../api';
import { saveTextFile } from '../../api/bridges';
import type { ProjectDetail } from '../../projects/queries';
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
import { restoreBundleRecordings } from './restore';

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
    });
    return { saved };
  }
  const saved = await save({
    data: serializeProjectBundle(built.bundle),
    suggestedName: nameAsFileName(project.name, 'vrsij'),
    filter: PROJECT_FILE_FILTER,
  });
  return built.recordingsOmitted && saved ? { saved, warning: RECORDINGS_OMITTED } : { saved };
}

/** What `project.importBundle` takes: recordings stay on the device, empty or absent fields stay out. */
export function importBundleInput(bundle: ProjectBundle) {
  const { name, type, description, targetCount, cover } = bundle.project;
  return {
    project: {
      name,
      type,
      ...(description ? { description } : {}),
      ...(typeof targetCount === 'number' ? { targetCount } : {}),
      ...(cover ? { cover } : {}),
    },
    entries: bundle.entries.map((entry) => ({
      position: entry.position,
      song: entry.song,
      ...(entry.pinned ? { pinned: entry.pinned } : {}),
    })),
  };
}

export interface ProjectImport {
  bundle: ProjectBundle;
  includeRecordings: boolean;
  importBundle(input: ReturnType<typeof importBundleInput>): Promise<unknown>;
  onProgress(done: number, total: number): void;
}

/** The new project's id, and the notice when some recordings could not be restored. Rejects on failure. */
export async function importProjectFile({
  bundle,
  includeRecordings,
  importBundle,
  onProgress,
}: ProjectImport): Promise<{ projectId: string; notice?: string }> {
  const result = procedureResults['project.importBundle'].parse(
    await importBundle(importBundleInput(bundle)),
  );
  if (!includeRecordings) return { projectId: result.projectId };
  const total = bundle.entries.reduce((sum, entry) => sum + entry.recordings.length, 0);
  const restored = await restoreBundleRecordings(bundle, result.songs, onProgress);
  const missing = total - restored;
  if (missing === 0) return { projectId: result.projectId };
  return {
    projectId: result.projectId,
    notice: `Project imported, but ${missing} of ${total} ${missing === 1 ? 'recording' : 'recordings'} could not be restored.`,
  };
}
