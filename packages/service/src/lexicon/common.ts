// Which suggestions are common words. The pronouncing dictionary lists tens of thousands of names and rare forms
// beside its words, and the frequency list counts subtitles, names included; WordNet tells a dictionary word, and
// the spelling it writes a lemma with tells a name. Decided per word at first need and kept, as a pass over the
// whole dictionary at start would hold up the reading of the word data.
import type { Frequencies } from './frequencies.js';
import type { WordNet, WordNetPos } from './wordnet.js';

/** Below this place in the frequency list a word WordNet does not hold is taken for a rare form. */
export const COMMON_RANKS = 20_000;

/**
 * Words WordNet leaves out (it holds nouns, verbs, adjectives and adverbs only) that the frequency list writes
 * with a capital because they so often open a sentence; every other such word it writes so is a name.
 */
const SENTENCE_WORDS = new Set(
  (
    'what how where why who when which whose whom whoever whatever wherever whenever however ' +
    'although though because unless whether whereas while since ' +
    'hey um umm uh ah aha aw ow oh whoa whoo whew phew yo yep yup yah nope nah naw aye heh hah ugh argh ' +
    'ouch oops gosh golly gee geez jeez dang duh yuck yikes yippee hurray huzzah ahoy oy oi bah phooey lordy ' +
    'goodnight gimme gotcha dammit goddammit doggone attaboy alrighty congrats twas'
  ).split(' '),
);

/** English words have a vowel letter; forms without one ("ln", "st") are abbreviations or misreadings. */
const VOWEL = /[aeiouy]/;

/**
 * WordNet's rules for finding an inflected form's lemma, each for the part of speech the lemma must have, and
 * the forms its exception lists would find that matter here: a doubled final consonant ("stopped", "bigger") and
 * a y turned to i ("happier", "tried").
 */
const DETACHMENTS: readonly (readonly [suffix: string, ending: string, pos: WordNetPos])[] = [
  ['s', '', 'n'],
  ['ses', 's', 'n'],
  ['xes', 'x', 'n'],
  ['zes', 'z', 'n'],
  ['ches', 'ch', 'n'],
  ['shes', 'sh', 'n'],
  ['men', 'man', 'n'],
  ['ies', 'y', 'n'],
  ['s', '', 'v'],
  ['ies', 'y', 'v'],
  ['es', 'e', 'v'],
  ['es', '', 'v'],
  ['ed', 'e', 'v'],
  ['ed', '', 'v'],
  ['ied', 'y', 'v'],
  ['ing', 'e', 'v'],
  ['ing', '', 'v'],
  ['er', '', 'a'],
  ['est', '', 'a'],
  ['er', 'e', 'a'],
  ['est', 'e', 'a'],
  ['ier', 'y', 'a'],
  ['iest', 'y', 'a'],
];
const DOUBLED = /([b-df-hj-np-tv-z])\1(ed|ing|er|est)$/;

/** The lemmas an inflected form may come from, each with the part of speech it must have. */
export function baseForms(word: string): { lemma: string; pos: WordNetPos }[] {
  const forms: { lemma: string; pos: WordNetPos }[] = [];
  for (const [suffix, ending, pos] of DETACHMENTS) {
    if (word.length > suffix.length + 1 && word.endsWith(suffix))
      forms.push({ lemma: word.slice(0, -suffix.length) + ending, pos });
  }
  const doubled = DOUBLED.exec(word);
  if (doubled) {
    const comparing = doubled[2] === 'er' || doubled[2] === 'est';
    forms.push({ lemma: word.slice(0, doubled.index + 1), pos: comparing ? 'a' : 'v' });
  }
  return forms;
}

export interface Commonness {
  /** false for names and for rare forms that no dictionary holds */
  isCommon(word: string): boolean;
}

const capitalised = (text: string): boolean => text !== text.toLowerCase();

export function commonness(frequencies: Frequencies, wordnet: WordNet): Commonness {
  const known = new Map<string, boolean>();

  /** WordNet writes every spelling of the lemma with a capital: the name of a person, place or the like. */
  const onlyAName = (lemma: string): boolean => {
    for (const entry of wordnet.entries(lemma)) {
      // Verbs and adverbs are no names; a noun or adjective sense spelled in lower case is a word.
      if (entry.pos === 'v' || entry.pos === 'r') return false;
      for (const offset of entry.offsets) {
        const synset = wordnet.synset(entry.pos, offset);
        const spelling = synset?.words.find((w) => w.toLowerCase() === lemma);
        if (spelling !== undefined && !capitalised(spelling)) return false;
      }
    }
    return true;
  };

  const decide = (word: string): boolean => {
    const spelled = frequencies.spelling(word);
    const inWordNet = wordnet.entries(word).length > 0;
    if (inWordNet) return (spelled !== undefined && !capitalised(spelled)) || !onlyAName(word);
    const inflected = baseForms(word).some(
      ({ lemma, pos }) => wordnet.entries(lemma).some((entry) => entry.pos === pos) && !onlyAName(lemma),
    );
    if (inflected) return true;
    if (spelled !== undefined && capitalised(spelled) && !SENTENCE_WORDS.has(word)) return false;
    return (frequencies.rank(word) ?? COMMON_RANKS) < COMMON_RANKS && VOWEL.test(word);
  };

  return {
    isCommon(word) {
      let answer = known.get(word);
      if (answer === undefined) known.set(word, (answer = decide(word)));
      return answer;
    },
  };
}
