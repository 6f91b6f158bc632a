import { describe, expect, test } from 'vitest';

import { bankSave } from '../word-bank';
import { lexiloomRhymes } from './rhyme-list';
import { LEXILOOM_TAB_HINTS, LEXILOOM_TAB_LABELS, LEXILOOM_TABS, lexiloomTabAfterKey } from './tabs';
import type { RhymeResult } from '../results';

describe('tab keys', () => {
  test.each([
    ['rhymes', 'ArrowLeft', 'figures'],
    ['figures', 'ArrowRight', 'rhymes'],
    ['rhymes', 'ArrowRight', 'wordFamily'],
    ['metaphors', 'ArrowLeft', 'associated'],
    ['rhymes', 'ArrowDown', null],
    ['rhymes', 'Enter', null],
  ] as const)('%s + %s gives %s', (tab, key, next) => {
    expect(lexiloomTabAfterKey(tab, key)).toBe(next);
  });

  test('every tab has its label and hint', () => {
    expect(LEXILOOM_TABS.map((tab) => LEXILOOM_TAB_LABELS[tab])).toEqual([
      'Rhymes',
      'Word Family',
      'Slang',
      'Synonyms',
      'Describes',
      'Associated',
      'Metaphors',
      'Idioms',
      'Figures',
    ]);
    expect(LEXILOOM_TABS.map((tab) => LEXILOOM_TAB_HINTS[tab])).toEqual([
      'Words that rhyme with your search',
      'Related word forms and derivatives',
      'Contemporary slang and informal expressions',
      'Words with similar meaning',
      'Adjectives that commonly describe your noun',
      'Words commonly paired with your search',
      'AI-generated metaphors and similes',
      'Common phrases containing your keyword',
      'Figures of speech to enrich your writing',
    ]);
  });
});

const rhyme = (word: string, rhymeType: RhymeResult['rhymeType'], isCommon?: boolean): RhymeResult => ({
  word,
  rhymeType,
  syllables: 1,
  confidence: 1,
  ...(isCommon === undefined ? {} : { isCommon }),
});
const words = (list: RhymeResult[]) => list.map((r) => `${r.word}:${r.rhymeType}`);

describe('the rhymes list', () => {
  test('perfect, then near, then assonance; a word in two lists stays once, as its first', () => {
    const lists = {
      perfect: [rhyme('apart', 'perfect'), rhyme('start', 'perfect')],
      near: [rhyme('hard', 'near'), rhyme('apart', 'near')],
      assonance: [rhyme('start', 'assonance'), rhyme('large', 'assonance')],
    };
    expect(words(lexiloomRhymes(lists, false))).toEqual([
      'apart:perfect',
      'start:perfect',
      'hard:near',
      'large:assonance',
    ]);
  });

  test('"Love" and "love" are different words', () => {
    const lists = { perfect: [rhyme('Love', 'perfect')], near: [rhyme('love', 'near')], assonance: [] };
    expect(words(lexiloomRhymes(lists, false))).toEqual(['Love:perfect', 'love:near']);
  });

  test('uncommon words go only when asked; a word without the flag counts as common', () => {
    const lists = {
      perfect: [rhyme('dove', 'perfect', false), rhyme('glove', 'perfect', true), rhyme('shove', 'perfect')],
      near: [],
      assonance: [],
    };
    expect(lexiloomRhymes(lists, false)).toHaveLength(3);
    expect(words(lexiloomRhymes(lists, true))).toEqual(['glove:perfect', 'shove:perfect']);
  });
});

describe('a save from a search', () => {
  test.each([
    [
      'a long keyword is cut to the 100 characters the bank takes',
      'k'.repeat(150),
      { seed: 'k'.repeat(100) },
    ],
    ['an empty keyword is left out', '', {}],
    ['a short one stays', 'heart', { seed: 'heart' }],
  ])('%s', (_what, keyword, seed) => {
    expect(bankSave('apart', 'rhyme', keyword)).toEqual({
      word: 'apart',
      source: { kind: 'rhyme', ...seed },
    });
  });
});
