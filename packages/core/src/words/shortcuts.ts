// The result lists' keys, also listed in the keyboard reference.

export type RhymeShortcutAction =
  'moveFocusUp' | 'moveFocusDown' | 'insertOrCopy' | 'copy' | 'bank' | 'expand' | 'focusSearchInput';

export interface RhymeShortcut {
  key: string;
  description: string;
  action: RhymeShortcutAction;
}

export const RHYME_KEYBOARD_SHORTCUTS: readonly RhymeShortcut[] = [
  { key: 'ArrowUp', description: 'Move focus to the previous result', action: 'moveFocusUp' },
  { key: 'ArrowDown', description: 'Move focus to the next result', action: 'moveFocusDown' },
  {
    key: 'Enter',
    description: 'Insert the focused word into the lyrics (or copy it if no editor is active)',
    action: 'insertOrCopy',
  },
  { key: 'c', description: 'Copy the focused word', action: 'copy' },
  { key: 'b', description: 'Save the focused word to the Word Bank', action: 'bank' },
  { key: 'ArrowRight', description: "Expand the focused word's full definition", action: 'expand' },
  { key: 'Escape', description: 'Return focus to the search input', action: 'focusSearchInput' },
  { key: '/', description: 'Focus the search input from anywhere in the panel', action: 'focusSearchInput' },
];

export const findRhymeShortcut = (key: string): RhymeShortcut | undefined =>
  RHYME_KEYBOARD_SHORTCUTS.find((s) => s.key === key);
