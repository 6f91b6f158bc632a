// A song to its file: the payload as the editor holds it, the voice notes encoded, the size kept within what
// an import accepts.
import { saveTextFile } from '../../api/bridges';
import { parseMetronomeSettings } from '../../audio/metronome-settings';
import { listRecordingsForSong, type Recording } from '../../audio/recordings';
import { notify } from '../../shell/toasts/notify';
import { bytesToBase64 } from './base64';
import { formatSongFileName } from './file-name';
import {
  MAX_SONG_FILE_BYTES,
  SONG_FILE_FILTER,
  SONG_FILE_FORMAT,
  SONG_FILE_VERSION,
  overCap,
  serializeSongBundle,
  type EncodedRecording,
  type SongBundle,
  type SongFilePayload,
} from './format';

/** A song as the store or the editor has it. */
export interface ExportableSong {
  title: string;
  lyrics: string;
  bpm?: number | null;
  key?: string | null;
  genre?: string | null;
  metronomeSettings?: unknown;
}

/** Title and lyrics; the metadata only when asked for; the metronome block whenever the song has a valid one. */
export function exportedSongPayload(song: ExportableSong, includeMetadata: boolean): SongFilePayload {
  const metronomeSettings = parseMetronomeSettings(song.metronomeSettings);
  return {
    title: song.title,
    lyrics: song.lyrics,
    ...(includeMetadata && typeof song.bpm === 'number' ? { bpm: song.bpm } : {}),
    ...(includeMetadata && song.key ? { key: song.key } : {}),
    ...(includeMetadata && song.genre ? { genre: song.genre } : {}),
    ...(metronomeSettings ? { metronomeSettings } : {}),
  };
}

export async function encodeRecording(recording: Recording): Promise<EncodedRecording> {
  const data = bytesToBase64(new Uint8Array(await recording.blob.arrayBuffer()));
  return {
    id: recording.id,
    label: recording.label,
    duration: recording.duration,
    createdAt: recording.createdAt,
    mimeType: recording.blob.type || 'audio/webm',
    data,
    ...(recording.transcription ? { transcription: recording.transcription } : {}),
  };
}

/** A song's voice notes in the store's order; a store that cannot be read gives none. */
export async function collectSongRecordings(songId: string): Promise<EncodedRecording[]> {
  try {
    return await Promise.all((await listRecordingsForSong(songId)).map(encodeRecording));
  } catch {
    return [];
  }
}

/**
 * The file's text. Over the import's size limit the recordings all go and the lyrics stay, so every exported
 * file can be imported again.
 */
export function buildSongFile(
  bundle: SongBundle,
  cap: number = MAX_SONG_FILE_BYTES,
): { text: string; recordingsOmitted: boolean } {
  const text = serializeSongBundle(bundle);
  if (!overCap(text, cap) || bundle.recordings.length === 0) return { text, recordingsOmitted: false };
  return { text: serializeSongBundle({ ...bundle, recordings: [] }), recordingsOmitted: true };
}

export interface SongExport {
  songId: string | null;
  isDraft: boolean;
  /** Title, lyrics and metronome block as the editor shows them; bpm, key and genre as stored. */
  song: ExportableSong;
  prefs: { fileNamingConvention: string; exportIncludeMetadata: boolean; includeVoiceNotes: boolean };
  now?: Date;
  save?: typeof saveTextFile;
  /** The size an import accepts; smaller in tests. */
  cap?: number;
}

export async function exportSongFile({
  songId,
  isDraft,
  song,
  prefs,
  now = new Date(),
  save = saveTextFile,
  cap = MAX_SONG_FILE_BYTES,
}: SongExport): Promise<void> {
  if (!songId || isDraft) return;
  try {
    const recordings = prefs.includeVoiceNotes ? await collectSongRecordings(songId) : [];
    const { text, recordingsOmitted } = buildSongFile(
      {
        version: SONG_FILE_VERSION,
        format: SONG_FILE_FORMAT,
        exportedAt: now.toISOString(),
        song: exportedSongPayload(song, prefs.exportIncludeMetadata),
        recordings,
      },
      cap,
    );
    const stem = formatSongFileName(prefs.fileNamingConvention, {
      title: song.title,
      bpm: song.bpm,
      key: song.key,
      genre: song.genre,
      date: now,
    });
    const written = await save({ data: text, suggestedName: `${stem}.vrsi`, filter: SONG_FILE_FILTER });
    if (!written) return;
    if (recordingsOmitted) {
      notify('info', 'Song exported without its recordings — the file would have exceeded the size limit.');
    }
    notify('info', 'Song exported');
  } catch (error) {
    console.error('Failed to export song', error);
  }
}
