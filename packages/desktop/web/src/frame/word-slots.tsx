// The word tools as the frame's slots take them.
import { WordBankPanel } from '@versari/core/words/WordBankPanel.tsx';

import type { PanelSlotProps } from './frame-slots';

const nothing = () => {};

/** The Bank tab: a picked word goes in at the caret while a song is in the editor, else nowhere. */
export function BankPanelSlot({ onInsertText }: PanelSlotProps) {
  return <WordBankPanel onInsertWord={onInsertText ? (text) => onInsertText(text) : nothing} />;
}
