// The "Versions" tab as the frame registers it.
import { VersionHistoryPanel } from '@versari/core/versions/VersionHistoryPanel.tsx';

import type { PanelSlotProps } from './frame-slots';

const nothingToReconcile = async () => {};

export function VersionsPanelSlot({
  songId,
  currentLyrics,
  onVersionRestored,
  guardAction,
  flushSongChanges,
}: PanelSlotProps) {
  return (
    <VersionHistoryPanel
      songId={songId}
      currentLyrics={currentLyrics}
      onVersionRestored={onVersionRestored ?? nothingToReconcile}
      guardAction={guardAction}
      flushSongChanges={flushSongChanges}
    />
  );
}
