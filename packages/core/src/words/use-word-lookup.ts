// Rhymes and synonyms of one word (and, for the Lexiloom panel, its adjectives, associations and family).
import { parseProcedureResult, trpc, type ProcedureResult } from '../api';
import { usePreferences } from '../prefs';

/** Words shorter than this are not looked up. */
export const LOOKUP_MIN_LENGTH = 3;
const FRESH_MS = 300_000;

export interface WordPick {
  word: string;
  type: 'rhyme' | 'synonym' | 'lexiloom' | 'slang' | 'metaphor' | 'simile' | 'phrase' | 'figure';
}

export type RhymeLookup = ProcedureResult<'rhyme.getAllSuggestions'> & { source: 'cmu' };

export interface WordLookup {
  rhymes: RhymeLookup | undefined;
  synonyms: { words: string[] } | undefined;
  isLoading: boolean;
  error: string | undefined;
  hasData: boolean;
}

export interface WordTools extends WordLookup {
  isLexiloomLoading: boolean;
  lexiloom: {
    adjectives: { words: string[] } | undefined;
    associations: { words: string[] } | undefined;
    wordFamily: string[] | undefined;
  };
}

const lookable = (word: string | null | undefined): word is string =>
  typeof word === 'string' && word.length >= LOOKUP_MIN_LENGTH;

export function useWordLookup(word: string | null | undefined): WordLookup {
  const enabled = lookable(word);
  const input = { word: word ?? '' };
  const rhymes = trpc.rhyme.getAllSuggestions.useQuery(input, {
    enabled,
    staleTime: FRESH_MS,
    select: (answer) => ({
      ...parseProcedureResult('rhyme.getAllSuggestions', answer),
      source: 'cmu' as const,
    }),
  });
  const synonyms = trpc.thesaurus.getSynonyms.useQuery(input, {
    enabled,
    staleTime: FRESH_MS,
    select: (answer) => ({ words: parseProcedureResult('thesaurus.getSynonyms', answer) }),
  });
  const rhymeData = enabled ? rhymes.data : undefined;
  const synonymData = enabled ? synonyms.data : undefined;
  return {
    rhymes: rhymeData,
    synonyms: synonymData,
    isLoading: enabled && (rhymes.isLoading || synonyms.isLoading),
    error: (enabled && (rhymes.error?.message ?? synonyms.error?.message)) || undefined,
    hasData:
      (rhymeData !== undefined &&
        rhymeData.perfect.length + rhymeData.near.length + rhymeData.assonance.length > 0) ||
      (synonymData?.words.length ?? 0) > 0,
  };
}

export function useWordTools(word: string | null | undefined): WordTools {
  const lookup = useWordLookup(word);
  const { preferences } = usePreferences();
  const enabled = lookable(word);
  const input = { word: word ?? '' };
  const options = { enabled, staleTime: FRESH_MS };
  const adjectives = trpc.lexiloom.getAdjectives.useQuery(input, {
    ...options,
    select: (answer) => ({ words: parseProcedureResult('lexiloom.getAdjectives', answer) }),
  });
  const associations = trpc.lexiloom.getAssociations.useQuery(input, {
    ...options,
    select: (answer) => ({ words: parseProcedureResult('lexiloom.getAssociations', answer) }),
  });
  const family = trpc.rhyme.getWordFamily.useQuery(
    {
      word: word ?? '',
      prefs: {
        cacheResults: preferences.rhyme.cacheResults,
        cacheExpiryHours: preferences.rhyme.cacheExpiryHours,
      },
    },
    { ...options, select: (answer) => parseProcedureResult('rhyme.getWordFamily', answer) },
  );
  return {
    ...lookup,
    isLexiloomLoading: enabled && (adjectives.isLoading || associations.isLoading || family.isLoading),
    lexiloom: {
      adjectives: enabled ? adjectives.data : undefined,
      associations: enabled ? associations.data : undefined,
      wordFamily: enabled ? family.data : undefined,
    },
  };
}
