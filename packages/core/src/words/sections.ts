// The rhyme panel's sections, built from its lists: one per rhyme type and phrases, one flat list, or the two of
// multi-syllable mode.
import {
  filterBySyllables,
  filterObscure,
  groupBySyllables,
  sortResults,
  type RhymeDisplayMode,
  type RhymeResult,
  type RhymeSortOrder,
} from './results';

export interface RhymeSection {
  key: string;
  title: string;
  results: RhymeResult[];
  hiddenCount: number;
  syllableGroups?: { syllables: number; results: RhymeResult[] }[];
}

export interface WordSectionsInput {
  perfect: readonly RhymeResult[];
  near: readonly RhymeResult[];
  assonance: readonly RhymeResult[];
  soundsLike: readonly RhymeResult[];
  syllableFilter: number | undefined;
  displayMode: RhymeDisplayMode;
  sortOrder: RhymeSortOrder;
  hideObscureWords: boolean;
  revealedSections: ReadonlySet<string>;
}

export interface MultiSectionsInput {
  results: readonly RhymeResult[];
  resolvedSyllables: number;
  sortOrder: RhymeSortOrder;
  hideObscureWords: boolean;
  revealedSections: ReadonlySet<string>;
}

function finish(
  key: string,
  title: string,
  list: readonly RhymeResult[],
  sortOrder: RhymeSortOrder,
  hide: boolean,
  revealed: ReadonlySet<string>,
): RhymeSection | null {
  if (list.length === 0) return null;
  const { visible, hiddenCount } = filterObscure(list, hide);
  const shown = revealed.has(key) || !hide ? list : visible;
  return { key, title, results: sortResults(shown, sortOrder), hiddenCount };
}

const isPhrase = (r: RhymeResult) => r.word.includes(' ');

export function buildWordSections(input: WordSectionsInput): RhymeSection[] {
  const { sortOrder, hideObscureWords: hide, revealedSections: revealed } = input;
  const lists = [input.perfect, input.near, input.assonance, input.soundsLike].map((list) =>
    filterBySyllables(list, input.syllableFilter),
  );
  const singles = lists.map((list) => list.filter((r) => !isPhrase(r)));
  const phrases = lists.flatMap((list) => list.filter(isPhrase));
  if (input.displayMode === 'flat') {
    const flat = finish('flat', 'Results', [...singles.flat(), ...phrases], sortOrder, hide, revealed);
    return flat ? [flat] : [];
  }
  const sections = [
    finish('perfect', 'Perfect', singles[0]!, sortOrder, hide, revealed),
    finish('near', 'Near', singles[1]!, sortOrder, hide, revealed),
    finish('assonance', 'Assonance', singles[2]!, sortOrder, hide, revealed),
    finish('sounds-like', 'Sounds Like', singles[3]!, sortOrder, hide, revealed),
    finish('phrases', 'Phrases', phrases, sortOrder, hide, revealed),
  ].filter((s): s is RhymeSection => s !== null);
  if (input.displayMode !== 'syllables') return sections;
  return sections.map((s) => ({ ...s, syllableGroups: groupBySyllables(s.results) }));
}

export function buildMultiSections(input: MultiSectionsInput): RhymeSection[] {
  const { sortOrder, hideObscureWords: hide, revealedSections: revealed } = input;
  const matches = input.results.filter((r) => r.matchedSyllables !== undefined);
  const others = input.results.filter((r) => r.matchedSyllables === undefined);
  return [
    finish(
      'multi-matches',
      `${input.resolvedSyllables}-Syllable Matches`,
      matches,
      sortOrder,
      hide,
      revealed,
    ),
    finish('multi-phrases', 'Suggestions', others, sortOrder, hide, revealed),
  ].filter((s): s is RhymeSection => s !== null);
}
