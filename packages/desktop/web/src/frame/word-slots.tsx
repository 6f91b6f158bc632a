// The word tools as the frame's slots take them.
import { RhymePanel } from '@versari/core/words/RhymePanel.tsx';
import { WordBankPanel } from '@versari/core/words/WordBankPanel.tsx';

import type { PanelSlotProps, ViewSlotProps } from './frame-slots';

const nothing = () => {};

/** The Bank tab: a picked word goes in at the caret while a song is in the editor, else nowhere. */
export function BankPanelSlot({ onInsertText }: PanelSlotProps) {
  return <WordBankPanel onInsertWord={onInsertText ? (text) => onInsertText(text) : nothing} />;
}

/** The sidebar's Rhyme Dictionary. */
export function RhymeViewSlot({ accountId }: ViewSlotProps) {
  return <RhymePanel accountId={accountId} />;
}
