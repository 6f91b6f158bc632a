// Confirms a song file before it becomes a song: its title, tempo, key and genre as the file has them, for the
// user to change, and whether its voice notes come along.
import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';

import { useDialogFocusTrap } from '../../shell/dialogs/useDialogFocusTrap';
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
  const trapRef = useDialogFocusTrap<HTMLDivElement>({ open: true });
  const titleRef = useRef<HTMLInputElement | null>(null);
  const latestCancel = useRef(onCancel);
  useLayoutEffect(() => {
    latestCancel.current = onCancel;
  });
  useLayoutEffect(() => titleRef.current?.focus(), []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      latestCancel.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const tooLong = title.trim().length > SONG_TITLE_MAX;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (tooLong) return;
    onConfirm(importOptions({ title, bpm, key, genre, includeRecordings }, count));
  };

  return (
    <div
      className="csd-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div ref={trapRef} className="csd-dialog" role="dialog" aria-modal="true" aria-labelledby="isd-title">
        <form onSubmit={submit}>
          <div className="csd-header">
            <h2 id="isd-title">Import song</h2>
            <button type="button" className="csd-close" aria-label="Cancel" onClick={onCancel}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <label className="csd-field">
            <span>Title</span>
            <input
              ref={titleRef}
              type="text"
              value={title}
              onChange={(event) => setTitle(event.target.value)}
            />
          </label>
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
            <input
              type="text"
              placeholder="—"
              value={genre}
              onChange={(event) => setGenre(event.target.value)}
            />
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
          <div className="csd-footer">
            <button type="button" onClick={onCancel}>
              Cancel
            </button>
            <button type="submit" className="primary" disabled={tooLong}>
              Import
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
