// Which suggestions are common words. The pronouncing dictionary lists tens of thousands of names and rare forms
// beside its words, and the frequency list counts subtitles, names included; WordNet tells a dictionary word, and
// the spelling it writes a lemma with tells a name. Decided per word at first need and kept, as a pass over the
// whole dictionary at start would hold up the reading of the word data.
import type { Frequencies } from './frequencies.js';
import { baseForms, lemmasOf } from './base-forms.js';
import { stripStress, syllableCount } from './phonemes.js';
import type { Pronunciations } from './pronunciations.js';
import type { WordNet } from './wordnet.js';

/** Below this place in the frequency list a word WordNet does not hold is taken for a rare form. */
export const COMMON_RANKS = 20_000;

/** The words spoken most: WordNet leaves out many of them (pronouns, prepositions) and has only names so spelled. */
export const FUNCTION_WORD_RANKS = 1000;

/**
 * Words WordNet leaves out (it holds nouns, verbs, adjectives and adverbs only) that are words all the same. The
 * frequency list writes many with a capital because they so often open a sentence; every other such word it writes
 * so is a name. Every other two-letter word it lacks is part of a longer one ("di", "fi", "ot").
 */
const SENTENCE_WORDS = new Set(
  (
    'what how where why who when which whose whom whoever whatever wherever whenever however ' +
    'although though because unless whether whereas while since ' +
    'hey um umm uh ah aha aw ow oh whoa whoo whew phew yo yep yup yah nope nah naw aye heh hah ugh argh ' +
    'ouch oops gosh golly gee geez jeez dang duh yuck yikes yippee hurray huzzah ahoy oy oi bah phooey lordy ' +
    'goodnight gimme gotcha dammit goddammit doggone attaboy alrighty congrats twas tis eh ye'
  ).split(' '),
);

/** Auxiliaries WordNet holds in senses of their own ("can" the container, "will" the document). */
const AUXILIARIES = new Set(['be', 'have', 'do', 'can', 'will', 'shall', 'may', 'might', 'must']);

/** English words have a vowel letter; forms without one ("ln", "st") are abbreviations or misreadings. */
const VOWEL = /[aeiouy]/;

/**
 * A word spoken first as its letters' names, as the pronouncing dictionary says each letter ("tv", "ok"); with
 * `anyReading`, in any of its pronunciations ("aka" is also A K A).
 */
export function spelledOut(pronunciations: Pronunciations, word: string, anyReading = false): boolean {
  if (!/^[a-z]{2,6}$/.test(word)) return false;
  const names = [...word].map((letter) =>
    (pronunciations.byWord.get(letter) ?? []).map((p) => p.map(stripStress)),
  );
  const matches = (sound: readonly string[], at: number, letter: number): boolean => {
    if (letter === names.length) return at === sound.length;
    return (names[letter] ?? []).some(
      (name) =>
        name.length > 0 &&
        name.every((phoneme, i) => sound[at + i] === phoneme) &&
        matches(sound, at + name.length, letter + 1),
    );
  };
  // By its first pronunciation: "us" is also listed as the letters U S.
  const readings = pronunciations.byWord.get(word) ?? [];
  return (anyReading ? readings : readings.slice(0, 1)).some((sound) =>
    matches(sound.map(stripStress), 0, 0),
  );
}

/**
 * The subtitle counts split contractions at the apostrophe, so the endings of "don't", "you're" or "we'll" are
 * counted as words of their own, and among the most frequent: their rank says nothing of the word.
 */
function contractionEndings(pronunciations: Pronunciations): Set<string> {
  const counts = new Map<string, number>();
  for (const word of pronunciations.byWord.keys()) {
    const at = word.lastIndexOf("'");
    if (at <= 0 || at === word.length - 1) continue;
    const ending = word.slice(at + 1);
    counts.set(ending, (counts.get(ending) ?? 0) + 1);
  }
  return new Set([...counts].filter(([, count]) => count >= 3).map(([ending]) => ending));
}

/**
 * How singable a word is: a common word; a rare one (a word of the language, seldom spoken); or one a songwriter
 * would not sing as a word: a single letter, an initialism, an abbreviation or a name.
 */
export type Standing = 'common' | 'rare' | 'unsung';

export interface Commonness {
  /**
   * false for names, for rare forms that no dictionary holds, and for what a songwriter would not sing as a word:
   * single letters, initialisms and abbreviations
   */
  isCommon(word: string): boolean;
  standing(word: string): Standing;
  /** a pronoun, article, preposition, conjunction or auxiliary: among the words spoken most, seldom stressed */
  functionWord(word: string): boolean;
}

const capitalised = (text: string): boolean => text !== text.toLowerCase();

export function commonness(
  frequencies: Frequencies,
  wordnet: WordNet,
  pronunciations: Pronunciations,
): Commonness {
  const known = new Map<string, Standing>();
  let endings: Set<string> | undefined;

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

  const decide = (word: string): Standing => {
    // Of the single letters only "I" is a word; "a" rhymes only as the letter's name.
    if (word.length === 1) return word === 'i' ? 'common' : 'unsung';
    if (spelledOut(pronunciations, word)) return 'unsung';
    const entries = wordnet.entries(word);
    const tagged = entries.some((entry) => entry.tagged > 0);
    if (!tagged && (endings ??= contractionEndings(pronunciations)).has(word)) return 'unsung';
    const spelled = frequencies.spelling(word);
    const inWordNet = entries.length > 0;
    // A short word WordNet has only as a name is an abbreviation ("de" for a state), however the subtitles write
    // it, unless it is among the words spoken most, which WordNet leaves out ("me", "us").
    const rank = frequencies.rank(word) ?? COMMON_RANKS;
    if (inWordNet && word.length <= 3 && !tagged && rank >= FUNCTION_WORD_RANKS && onlyAName(word))
      return 'unsung';
    // Two letters WordNet has seen used in no sense as a word are a symbol, a unit or an abbreviation ("ti", "mg",
    // "ab" of AB), or part of a longer word when it lacks them ("di", "fi").
    if (
      word.length === 2 &&
      rank >= FUNCTION_WORD_RANKS &&
      !SENTENCE_WORDS.has(word) &&
      wordnet.senseInUse(word) === null
    )
      return 'unsung';
    if (inWordNet)
      return (spelled !== undefined && !capitalised(spelled)) || !onlyAName(word) ? 'common' : 'unsung';
    // An inflection of a symbol or an initialism is none either ("lbs", "tvs").
    const inflected = baseForms(word).some(
      ({ lemma, pos }) =>
        wordnet.entries(lemma).some((entry) => entry.pos === pos) &&
        !onlyAName(lemma) &&
        standing(lemma) !== 'unsung',
    );
    if (inflected) return 'common';
    if (spelled !== undefined && capitalised(spelled) && !SENTENCE_WORDS.has(word)) return 'unsung';
    if (!VOWEL.test(word)) return 'unsung';
    // A word WordNet lacks that the dictionary also says as its letters is an abbreviation ("aka", "ot" of OT).
    if (spelledOut(pronunciations, word, true)) return 'unsung';
    if (rank < COMMON_RANKS) return 'common';
    // The pronouncing dictionary lists tens of thousands of surnames no other list knows ("breedlove").
    return spelled === undefined ? 'unsung' : 'rare';
  };

  const standing = (word: string): Standing => {
    let answer = known.get(word);
    if (answer === undefined) known.set(word, (answer = decide(word)));
    return answer;
  };
  const functions = new Map<string, boolean>();
  // A word of one syllable among those spoken most that WordNet has not seen used as a word ("he" only as helium,
  // "us" as the US, "for" not at all), and that inflects no lemma it holds, is a pronoun, an article, a preposition
  // or a conjunction; it holds the auxiliaries in senses of their own. Longer ones ("about", "alright") keep a
  // stress of their own.
  const decideFunction = (word: string): boolean => {
    const first = pronunciations.byWord.get(word)?.[0];
    if ((frequencies.rank(word) ?? FUNCTION_WORD_RANKS) >= FUNCTION_WORD_RANKS || !first) return false;
    if (syllableCount(first) !== 1) return false;
    const lemmas = lemmasOf(wordnet, word);
    if (AUXILIARIES.has(word) || lemmas.some((form) => form.pos === 'v' && AUXILIARIES.has(form.lemma)))
      return true;
    return wordnet.senseInUse(word) === null && lemmas.length === 0;
  };
  const functionWord = (word: string): boolean => {
    let answer = functions.get(word);
    if (answer === undefined) functions.set(word, (answer = decideFunction(word)));
    return answer;
  };
  return { standing, isCommon: (word) => standing(word) === 'common', functionWord };
}
