// Confirms a song file before it becomes a song: its title, tempo, key and genre as the file has them, for the
// user to change, and whether its voice notes come along.
import { useState } from 'react';

import { SongFormDialog } from '../../shell/dialogs/SongFormDialog';
import { IMPORTED_SONG_TITLE, SONG_BPM_MAX, SONG_BPM_MIN, type SongBundle } from './format';
import '../file-dialogs.css';

/** The longest title the service's song create takes. */
export const SONG_TITLE_MAX = 1000;

export interface ImportSongOptions {
  title: string;
  bpm?: number;
  key?: string;
  genre?: string;
  includeRecordings: boolean;
}

export interface ImportSongDialogProps {
  bundle: SongBundle;
  onConfirm(options: ImportSongOptions): void;
  onCancel(): void;
}

/** The options "Import" confirms with, from the fields as typed. */
export function importOptions(
  fields: { title: string; bpm: string; key: string; genre: string; includeRecordings: boolean },
  recordingCount: number,
): ImportSongOptions {
  const bpm = fields.bpm.trim() === '' ? NaN : Number(fields.bpm.trim());
  const key = fields.key.trim();
  const genre = fields.genre.trim();
  return {
    title: fields.title.trim() || IMPORTED_SONG_TITLE,
    ...(Number.isFinite(bpm) && bpm >= SONG_BPM_MIN && bpm <= SONG_BPM_MAX ? { bpm } : {}),
    ...(key ? { key } : {}),
    ...(genre ? { genre } : {}),
    includeRecordings: fields.includeRecordings && recordingCount > 0,
  };
}

export function ImportSongDialog({ bundle, onConfirm, onCancel }: ImportSongDialogProps) {
  const { song } = bundle;
  const count = bundle.recordings.length;
  const [title, setTitle] = useState(song.title.trim() || IMPORTED_SONG_TITLE);
  const [bpm, setBpm] = useState(song.bpm !== undefined ? String(song.bpm) : '');
  const [key, setKey] = useState(song.key ?? '');
  const [genre, setGenre] = useState(song.genre ?? '');
  const [includeRecordings, setIncludeRecordings] = useState(count > 0);
  const tooLong = title.trim().length > SONG_TITLE_MAX;
  const submit = () => {
    if (tooLong) return;
    onConfirm(importOptions({ title, bpm, key, genre, includeRecordings }, count));
  };

  return (
    <SongFormDialog
      headingId="isd-title"
      heading="Import song"
      title={title}
      onTitleChange={setTitle}
      submitLabel="Import"
      submitDisabled={tooLong}
      onSubmit={submit}
      onCancel={onCancel}
    >
      {tooLong && (
        <div className="csd-error" role="alert">
          Titles can be at most {SONG_TITLE_MAX} characters.
        </div>
      )}
      <label className="csd-field">
        <span>BPM</span>
        <input
          type="number"
          min={SONG_BPM_MIN}
          max={SONG_BPM_MAX}
          placeholder="—"
          value={bpm}
          onChange={(event) => setBpm(event.target.value)}
        />
      </label>
      <label className="csd-field">
        <span>Key</span>
        <input type="text" placeholder="—" value={key} onChange={(event) => setKey(event.target.value)} />
      </label>
      <label className="csd-field">
        <span>Genre</span>
        <input type="text" placeholder="—" value={genre} onChange={(event) => setGenre(event.target.value)} />
      </label>
      {count > 0 ? (
        <label className="csd-check">
          <input
            type="checkbox"
            checked={includeRecordings}
            onChange={(event) => setIncludeRecordings(event.target.checked)}
          />
          <span>
            Import {count} {count === 1 ? 'recording' : 'recordings'}
          </span>
        </label>
      ) : (
        <p className="csd-note">This file has no embedded recordings.</p>
      )}
    </SongFormDialog>
  );
}
