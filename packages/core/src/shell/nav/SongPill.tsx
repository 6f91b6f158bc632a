import { CloudOff, Trash2 } from 'lucide-react';

import type { Song } from '../../storage/syncDatabase';
import { formatSongDate, lyricsPreview } from './song-card-text';
import './nav.css';

/** What a card shows of a song. */
export type SongCardSong = Pick<Song, 'id' | 'title' | 'lyrics' | 'updatedAt'> & { genre?: string | null };

export interface SongPillProps {
  song: SongCardSong;
  onOpen(id: string): void;
  onDelete(id: string): void;
  /** Why the service could not take the song's last change, while it waits to be sent again. */
  sendProblem?: string | undefined;
}

export function SongPill({ song, onOpen, onDelete, sendProblem }: SongPillProps) {
  const untitled = song.title.trim() === '';
  const title = untitled ? 'Untitled' : song.title;
  return (
    <div className="song-pill" data-testid="songs.sidebar.item" onClick={() => onOpen(song.id)}>
      <div className="song-pill-top">
        {/* No action of its own: its click, Enter and Space reach the card. */}
        <button type="button" className="song-pill-title" title={title}>
          {title}
        </button>
        <button
          type="button"
          className="song-pill-delete"
          title="Delete song"
          aria-label={untitled ? 'Delete song' : `Delete ${song.title}`}
          onClick={(event) => {
            event.stopPropagation();
            onDelete(song.id);
          }}
        >
          <Trash2 size={14} />
        </button>
      </div>
      <p className="song-pill-preview">{lyricsPreview(song.lyrics)}</p>
      <div className="song-pill-footer">
        <span className="song-pill-date">{formatSongDate(song.updatedAt)}</span>
        {song.genre && <span className="song-pill-genre">{song.genre}</span>}
        {sendProblem !== undefined && (
          <span className="song-pill-unsent" title={`Could not be sent: ${sendProblem}`}>
            <CloudOff size={12} aria-hidden="true" /> Not sent
          </span>
        )}
      </div>
    </div>
  );
}
