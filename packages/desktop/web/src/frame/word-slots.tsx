// The word tools as the frame's slots take them.
import { LexiloomPanel } from '@versari/core/words/lexiloom/LexiloomPanel.tsx';
import { RhymePanel } from '@versari/core/words/RhymePanel.tsx';
import { WordBankPanel } from '@versari/core/words/WordBankPanel.tsx';

import type { PanelSlotProps, ViewSlotProps } from './frame-slots';

const nothing = () => {};

/** The Bank tab: a picked word goes in at the caret while a song is in the editor, else nowhere. */
export function BankPanelSlot({ onInsertText }: PanelSlotProps) {
  return <WordBankPanel onInsertWord={onInsertText ? (text) => onInsertText(text) : nothing} />;
}

/** The Lexiloom tab, on the search text and inner tab the frame keeps for it. */
export function LexiloomPanelSlot(props: PanelSlotProps) {
  return (
    <LexiloomPanel
      searchInput={props.lexiloomSearch}
      onSearchInputChange={props.onLexiloomSearchChange}
      activeTab={props.lexiloomTab}
      onActiveTabChange={props.onLexiloomTabChange}
      onSelectResult={props.onSelectWord}
    />
  );
}

/** The sidebar's Rhyme Dictionary. */
export function RhymeViewSlot({ accountId }: ViewSlotProps) {
  return <RhymePanel accountId={accountId} />;
}
