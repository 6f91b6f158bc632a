// The lemmas an inflected word comes from, found as WordNet's own morphology finds them: its lists of irregular
// forms first (read with the rest of WordNet, see wordnet.ts), then its suffix rules for each part of speech, each
// candidate kept only where WordNet holds it in that part of speech.
import { baseForms as detached } from './common.js';
import type { WordNet, WordNetPos } from './wordnet.js';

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
  const candidates: BaseForm[] = [...wordnet.irregularLemmas(word), ...detached(word)];
  const found: BaseForm[] = [];
  for (const candidate of candidates) {
    if (candidate.lemma === word) continue;
    if (found.some((f) => f.lemma === candidate.lemma && f.pos === candidate.pos)) continue;
    if (wordnet.entries(candidate.lemma).some((entry) => entry.pos === candidate.pos)) found.push(candidate);
  }
  return found;
}
