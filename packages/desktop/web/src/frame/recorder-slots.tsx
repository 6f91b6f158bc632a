// The recorders as the frame's slots take them, with the recording preferences of the signed-in account.
import { MiniRecorder } from '@versari/core/audio/MiniRecorder.tsx';
import { Recorder } from '@versari/core/audio/Recorder.tsx';
import { usePreferences } from '@versari/core/prefs/index.ts';

import type { PanelSlotProps, ViewSlotProps } from './frame-slots';

/** The sidebar's Voice Recorder, on the open song; picking another song opens it. */
export function RecorderViewSlot({
  openSongId,
  songs,
  onOpenSong,
  onNavigateToSongs,
  onTranscribeAudio,
}: ViewSlotProps) {
  const { preferences } = usePreferences();
  const open = songs.find((song) => song.id === openSongId);
  return (
    <Recorder
      songId={open ? open.id : null}
      songTitle={open ? open.title : null}
      songs={songs.map(({ id, title }) => ({ id, title }))}
      onSelectSong={onOpenSong}
      metronomeSettings={open?.metronomeSettings ?? null}
      onNavigateToSongs={onNavigateToSongs}
      autoTranscribe={preferences.recording.autoTranscribe}
      onTranscribeAudio={onTranscribeAudio}
      recordingPrefs={preferences.recording}
      confirmBeforeDelete={preferences.general.confirmBeforeDelete}
    />
  );
}

/** The tools panel's Record tab: takes of the open saved song, inserted in dictation's way. */
export function RecordPanelSlot({ songId, songMetadata, onInsertText, onTranscribeAudio }: PanelSlotProps) {
  const { preferences } = usePreferences();
  return (
    <MiniRecorder
      songId={songId}
      songTitle={songMetadata?.title ?? ''}
      onInsertText={onInsertText}
      autoTranscribe={preferences.recording.autoTranscribe}
      insertTranscriptionAtCursor={preferences.recording.insertTranscriptionAtCursor}
      onTranscribeAudio={onTranscribeAudio}
      recordingPrefs={preferences.recording}
      confirmBeforeDelete={preferences.general.confirmBeforeDelete}
    />
  );
}
