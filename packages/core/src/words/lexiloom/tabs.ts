// The Lexiloom panel's nine tabs: their order, texts, what a pick from each is and how a save is filed.
import { tabAfterKey } from '../../shell/frame/right-panel-tabs';
import type { WordPick } from '../use-word-lookup';
import type { WordBankSourceKind } from '../word-bank';

export const LEXILOOM_TABS = [
  'rhymes',
  'wordFamily',
  'slang',
  'synonyms',
  'describes',
  'associated',
  'metaphors',
  'idioms',
  'figures',
] as const;
export type LexiloomTab = (typeof LEXILOOM_TABS)[number];

export const LEXILOOM_TAB_LABELS: Readonly<Record<LexiloomTab, string>> = {
  rhymes: 'Rhymes',
  wordFamily: 'Word Family',
  slang: 'Slang',
  synonyms: 'Synonyms',
  describes: 'Describes',
  associated: 'Associated',
  metaphors: 'Metaphors',
  idioms: 'Idioms',
  figures: 'Figures',
};

export const LEXILOOM_TAB_HINTS: Readonly<Record<LexiloomTab, string>> = {
  rhymes: 'Words that rhyme with your search',
  wordFamily: 'Related word forms and derivatives',
  slang: 'Contemporary slang and informal expressions',
  synonyms: 'Words with similar meaning',
  describes: 'Adjectives that commonly describe your noun',
  associated: 'Words commonly paired with your search',
  metaphors: 'AI-generated metaphors and similes',
  idioms: 'Common phrases containing your keyword',
  figures: 'Figures of speech to enrich your writing',
};

/** The word tabs: a pick's type and the kind a bookmark files the word under. */
export const WORD_LIST_TABS = {
  wordFamily: { pick: 'lexiloom', bank: 'word-family' },
  synonyms: { pick: 'synonym', bank: 'synonym' },
  describes: { pick: 'lexiloom', bank: 'describes' },
  associated: { pick: 'lexiloom', bank: 'associated' },
} as const satisfies Partial<Record<LexiloomTab, { pick: WordPick['type']; bank: WordBankSourceKind }>>;
export type WordListTab = keyof typeof WORD_LIST_TABS;

/** The tab ArrowLeft or ArrowRight moves to, wrapping at both ends; null for any other key. */
export const lexiloomTabAfterKey = (tab: LexiloomTab, key: string): LexiloomTab | null =>
  tabAfterKey(LEXILOOM_TABS, tab, key);

export const isLexiloomTab = (value: string): value is LexiloomTab =>
  (LEXILOOM_TABS as readonly string[]).includes(value);
