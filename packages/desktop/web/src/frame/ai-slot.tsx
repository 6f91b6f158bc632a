// The AI tab as the frame's slot takes it: suggestions go in as dictation does, sections and songs as blocks.
import { AiPanel } from '@versari/core/ai/AiPanel.tsx';

import type { PanelSlotProps } from './frame-slots';

export function AiPanelSlot({ currentLyrics, songMetadata, onInsertText }: PanelSlotProps) {
  return (
    <AiPanel
      currentLyrics={currentLyrics}
      songMetadata={songMetadata ?? {}}
      onInsertText={onInsertText ? (text, mode) => onInsertText(text, mode) : undefined}
    />
  );
}
