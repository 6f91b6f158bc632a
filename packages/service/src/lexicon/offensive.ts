// The offensive words of the word lists: those WordNet marks, sense by sense, as obscene, as an ethnic slur or as
// disparaging (its usage domains). The one list every word tool leaves out unless the settings allow vulgar words.
import { baseForms } from './base-forms.js';
import type { WordNet, WordNetPos } from './wordnet.js';

/** The usage domains of offensive senses, and whether one such sense alone makes a word of few senses offensive. */
const DOMAINS: readonly (readonly [lemma: string, strong: boolean])[] = [
  ['obscenity', true],
  ['vulgarism', true],
  ['ethnic slur', true],
  ['disparagement', false],
];

/** A sense WordNet defines as a vulgar or obscene term or a slur, though it leaves the sense unmarked. */
const OFFENSIVE_GLOSS = /^(\((ethnic slur|offensive slang)\) )?(an? )?(obscene|vulgar) (terms?|slang)\b/;

/**
 * The vulgar words and slurs this WordNet lacks or marks in no sense it lists first; what the subtitles and the
 * pronouncing dictionary hold of them would otherwise be listed as rhymes.
 */
const UNMARKED = new Set(
  (
    'nigger nigga bitch whore slut tit tits titty titties motherfucker fucker cocksucker dickhead wanker ' +
    'bollocks jizz dipshit bullshit horseshit shithead shitty fucking slutty dumbass smartass hardass fatass ' +
    'lardass kickass bigass badass cunt twat asshole arsehole'
  ).split(' '),
);

/** A word ending in one of these is offensive whatever it starts with ("dipshit", "motherfucker"). */
const ENDING_LENGTH = 4;

/** A possessive or a contraction ("shit's", "fuck's") is the word it is attached to. */
const CLITIC = /'s?$/;

/** A word with this many senses or more is a word of the language that has an offensive sense among others. */
const MANY_SENSES = 4;

export interface Offensive {
  /** Whether the word (or phrase) is offensive as a word: shown only where vulgar words are allowed. */
  word(word: string): boolean;
  /** Whether the word is offensive in this sense (a synset's member). */
  sense(pos: WordNetPos, offset: number, word: string): boolean;
}

export function buildOffensive(wordnet: WordNet): Offensive {
  // `${pos} ${offset} ${word}` of every member marked, lower case, with whether the mark is a strong one.
  const marked = new Map<string, boolean>();
  // What a form WordNet lacks is looked for in: a set, as most words a rhyme list tries are such forms.
  const strongWords = new Set(UNMARKED);
  for (const [lemma, strong] of DOMAINS) {
    for (const entry of wordnet.entries(lemma)) {
      if (entry.pos !== 'n') continue;
      for (const offset of entry.offsets) {
        for (const pointer of wordnet.synset('n', offset)?.pointers ?? []) {
          if (pointer.symbol !== '-u') continue;
          const member = wordnet.synset(pointer.pos, pointer.offset);
          if (!member) continue;
          const words = pointer.target > 0 ? [member.words[pointer.target - 1] ?? ''] : member.words;
          for (const word of words) {
            const key = `${pointer.pos} ${pointer.offset} ${word.toLowerCase()}`;
            marked.set(key, strong || marked.get(key) === true);
            if (strong) strongWords.add(word.toLowerCase());
          }
        }
      }
    }
  }
  const glossMarked = (pos: WordNetPos, offset: number): boolean =>
    OFFENSIVE_GLOSS.test(wordnet.synset(pos, offset)?.definition ?? '');
  const words = new Map<string, boolean>();

  /** By the word's own senses: true, false, or undefined when WordNet has none. */
  const bySenses = (word: string): boolean | undefined => {
    const entries = wordnet.entries(word);
    let senses = 0;
    for (const entry of entries) senses += entry.offsets.length;
    if (senses === 0) return undefined;
    const few = senses < MANY_SENSES;
    let strong = false;
    let first: boolean | undefined;
    for (const entry of entries) {
      for (const offset of entry.offsets) {
        // Only nouns are so defined; a gloss is read only where it can decide, as reading one costs.
        const glossed = entry.pos === 'n' && (few || first === undefined) && glossMarked(entry.pos, offset);
        const mark = glossed || marked.get(`${entry.pos} ${offset} ${word}`);
        first ??= mark !== undefined;
        if (mark === true) strong = true;
      }
    }
    // Offensive when its commonest sense is, or when an obscene or slurring sense is one of only a few.
    return first === true || (strong && few);
  };

  const decide = (word: string): boolean => {
    if (UNMARKED.has(word) || (word.includes('-') && UNMARKED.has(word.replace(/-/g, '')))) return true;
    const own = bySenses(word);
    if (own !== undefined) return own;
    // A form WordNet does not list is as offensive as the word it inflects ("screws" as little as "screw", a word
    // of many senses) or the word it ends with.
    if (baseForms(word).some(({ lemma }) => strongWords.has(lemma) && decide(lemma))) return true;
    for (let at = 1; at <= word.length - ENDING_LENGTH; at++)
      if (strongWords.has(word.slice(at))) return true;
    return false;
  };

  return {
    word(word) {
      const lower = word.toLowerCase();
      let answer = words.get(lower);
      if (answer === undefined) {
        // A phrase is offensive when one of its words is, or when it is as a whole ("the trots").
        answer =
          lower.split(' ').some((part) => {
            const bare = part.replace(CLITIC, '');
            return decide(part) || (bare !== part && bare !== '' && decide(bare));
          }) ||
          (lower.includes(' ') && decide(lower));
        words.set(lower, answer);
      }
      return answer;
    },
    sense: (pos, offset, word) => marked.has(`${pos} ${offset} ${word.toLowerCase()}`),
  };
}
