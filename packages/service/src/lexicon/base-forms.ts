// The lemmas an inflected word comes from, found as WordNet's own morphology finds them: its lists of irregular
// forms first (read with the rest of WordNet, see wordnet.ts), then its suffix rules for each part of speech, each
// candidate kept only where WordNet holds it in that part of speech.
import type { WordNet, WordNetPos } from './wordnet.js';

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

export interface BaseForm {
  lemma: string;
  /** the part of speech the word is an inflection in */
  pos: WordNetPos;
}

/**
 * The lemmas WordNet holds that the word is an inflection of, irregular forms first, without the word itself
 * ("loved": love as a verb; "tears": tear as a noun and a verb; "broken": break as a verb).
 */
export function lemmasOf(wordnet: WordNet, word: string): BaseForm[] {
  const candidates: BaseForm[] = [...wordnet.irregularLemmas(word), ...baseForms(word)];
  const found: BaseForm[] = [];
  for (const candidate of candidates) {
    if (candidate.lemma === word) continue;
    if (found.some((f) => f.lemma === candidate.lemma && f.pos === candidate.pos)) continue;
    if (wordnet.entries(candidate.lemma).some((entry) => entry.pos === candidate.pos)) found.push(candidate);
  }
  return found;
}
