// The keys that do something in the page, by where they work, for every platform that shows them.
import { RHYME_KEYBOARD_SHORTCUTS } from '../words/shortcuts';

export type KeyPlatform = 'web' | 'desktop' | 'mobile';

export interface KeyBinding {
  keys: string;
  action: string;
  platforms: readonly KeyPlatform[];
}

export interface KeyboardGroup {
  id: string;
  title: string;
  context: string;
  bindings: readonly KeyBinding[];
}

export const KEYBOARD_REFERENCE_NOTE =
  'Versari has no application-wide shortcut keys. These are the keys that work inside the editor, dialogs, and panels.';

const BOTH: readonly KeyPlatform[] = ['web', 'desktop'];
const both = (keys: string, action: string): KeyBinding => ({ keys, action, platforms: BOTH });

const GLYPHS: Readonly<Record<string, string>> = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
};

/** A key name as the reference shows it. */
export function keyGlyph(key: string): string {
  return GLYPHS[key] ?? key;
}

export const KEYBOARD_REFERENCE: readonly KeyboardGroup[] = [
  {
    id: 'dialogs',
    title: 'Dialogs and Settings',
    context: 'Any open dialog, including Settings.',
    bindings: [
      both('Tab', 'Move to the next control — focus stays inside the dialog'),
      both('Shift + Tab', 'Move to the previous control'),
      both('Esc', 'Close the dialog and return focus to whatever opened it'),
      both('Enter or Space', 'Activate the focused button'),
    ],
  },
  {
    id: 'navigation',
    title: 'Moving around',
    context: 'The main workspace.',
    bindings: [
      {
        keys: 'Tab',
        action: 'Reveal the "Skip to main content" link, the first stop on the page',
        platforms: ['web'],
      },
      both('← / →', "Move between the right panel's tabs (Lexiloom, Bank, Record, AI, Versions)"),
      both('← / →', "Move between Lexiloom's nine word-tool sub-tabs"),
    ],
  },
  {
    id: 'editor',
    title: 'In the lyrics editor',
    context: 'With the cursor in the lyrics box.',
    bindings: [
      both('Tab', 'Insert an indent — or summon an AI suggestion, when inline suggestions are on'),
      both('Shift + Tab', 'Move focus out of the lyrics box'),
      both('Shift + F10', 'Open the word menu for the word at the cursor'),
      both('Menu', 'Open the word menu — the same as Shift + F10, on keyboards that have the key'),
      both('Enter', "Start a new line, keeping the current line's indent when that setting is on"),
    ],
  },
  {
    id: 'suggestions',
    title: 'When a suggestion popover is open',
    context: 'Word completion or an AI inline suggestion in the editor.',
    bindings: [
      both('↑ / ↓', 'Move between the offered suggestions'),
      both('Tab', 'Accept the highlighted suggestion'),
      both('Enter', 'Accept an AI suggestion, or a section name'),
      both('1 / 2 / 3', 'Accept that numbered AI suggestion directly'),
      both('Esc', 'Dismiss the popover and keep writing'),
    ],
  },
  {
    id: 'rhyme',
    title: 'Rhyme Dictionary',
    context: 'The full-page Rhyme Dictionary and its results list.',
    bindings: RHYME_KEYBOARD_SHORTCUTS.map(({ key, description }) => both(keyGlyph(key), description)),
  },
];

/** The groups with only the bindings of `platform`; groups left empty are dropped. */
export function keyboardReferenceFor(platform: KeyPlatform): KeyboardGroup[] {
  return KEYBOARD_REFERENCE.map((group) => ({
    ...group,
    bindings: group.bindings.filter((binding) => binding.platforms.includes(platform)),
  })).filter((group) => group.bindings.length > 0);
}
