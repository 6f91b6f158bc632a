// Shown in the editor's place while the song asked for is not on this device yet (one the service made by an
// import or a restore): an editor opened on nothing would take the user's typing and save it nowhere.
import { Loader2 } from 'lucide-react';
import { useEffect, useState } from 'react';

import type { PullSongs } from '@versari/core/sync/useSongSync.ts';

export const SONG_LOADING = 'Loading song…';
export const SONG_NOT_FETCHED =
  'This song could not be brought to this device. Check your connection, then try again.';
export const SONG_NOT_FOUND =
  'This song is not in your account any more. It may have been deleted elsewhere.';

/** Mounted with the song id as its key: another song starts afresh. */
export function SongArrival({ songId, pullSongs }: { songId: string; pullSongs: PullSongs }) {
  const [attempt, setAttempt] = useState(0);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    // Once the song is here the frame shows the editor instead; this answer only matters when it is not.
    pullSongs([songId]).then(
      (here) => {
        if (live && !here.includes(songId)) setFailure(SONG_NOT_FOUND);
      },
      () => {
        if (live) setFailure(SONG_NOT_FETCHED);
      },
    );
    return () => {
      live = false;
    };
  }, [songId, pullSongs, attempt]);

  if (failure === null)
    return (
      <p className="song-arrival" role="status">
        <Loader2 className="song-arrival-spinner" size={16} aria-hidden="true" /> {SONG_LOADING}
      </p>
    );
  return (
    <div className="song-arrival" role="alert">
      <p>{failure}</p>
      <button
        type="button"
        className="song-arrival-retry"
        onClick={() => {
          setFailure(null);
          setAttempt((n) => n + 1);
        }}
      >
        Try again
      </button>
    </div>
  );
}
