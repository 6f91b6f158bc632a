// The word tools' rhyme results: the record, its enumerations, the row's view model and the list functions.
import type { z } from 'zod';

import type { rhymeResultSchema } from '../api/procedures';
import { tailHighlightStart } from './phonetics';

export type RhymeResult = z.output<typeof rhymeResultSchema>;
export type RhymeType = RhymeResult['rhymeType'];

export const RHYME_TYPE_LABELS: Readonly<Record<RhymeType, string>> = {
  perfect: 'Perfect',
  near: 'Near',
  assonance: 'Assonance',
  'sounds-like': 'Sounds Like',
};

export const RHYME_SORT_ORDERS = ['relevance', 'frequency', 'syllables', 'alphabetical'] as const;
export type RhymeSortOrder = (typeof RHYME_SORT_ORDERS)[number];
export type RhymeDisplayMode = 'grouped' | 'syllables' | 'flat';
export type RhymeDepth = 'auto' | 2 | 3 | 4;

export const PART_OF_SPEECH_LABELS: Readonly<Record<string, string>> = {
  n: 'noun',
  v: 'verb',
  adj: 'adjective',
  adv: 'adverb',
};

export interface RhymeRowVM {
  word: string;
  syllableLabel: string;
  posLabel: string | undefined;
  gloss: string | undefined;
  confidencePct: number;
  tailHighlight: { syllableCount: number; charStart: number } | undefined;
}

const GLOSS_LENGTH = 90;

export function truncateGloss(text: string): string {
  if (text.length <= GLOSS_LENGTH) return text;
  const head = text.slice(0, GLOSS_LENGTH + 1);
  const space = head.lastIndexOf(' ');
  return `${space >= 0 ? head.slice(0, space) : text.slice(0, GLOSS_LENGTH)}…`;
}

const posLabelOf = (pos: string | undefined): string | undefined =>
  pos !== undefined && Object.hasOwn(PART_OF_SPEECH_LABELS, pos) ? PART_OF_SPEECH_LABELS[pos] : undefined;

export function buildRhymeRowVM(
  result: RhymeResult,
  { showDefinitions }: { showDefinitions: boolean },
): RhymeRowVM {
  return {
    word: result.word,
    syllableLabel: `${result.syllables} syl`,
    posLabel: posLabelOf(result.partOfSpeech),
    gloss: showDefinitions && result.definition ? truncateGloss(result.definition) : undefined,
    confidencePct: Math.round(result.confidence * 100),
    tailHighlight:
      result.matchedSyllables !== undefined
        ? {
            syllableCount: result.matchedSyllables,
            charStart: tailHighlightStart(result.word, result.matchedSyllables),
          }
        : undefined,
  };
}

/** Lower-cased words by their character codes, no locale rules. */
function alphabetical(a: RhymeResult, b: RhymeResult): number {
  const x = a.word.toLowerCase();
  const y = b.word.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

export function sortResults(results: readonly RhymeResult[], order: RhymeSortOrder): RhymeResult[] {
  const copy = [...results];
  switch (order) {
    case 'relevance':
      // The service's order, with the words it marks uncommon after the others (a flat list joins its lists).
      return [...copy.filter((r) => r.isCommon !== false), ...copy.filter((r) => r.isCommon === false)];
    case 'frequency':
      return copy.sort(
        (a, b) => (b.frequency ?? -Infinity) - (a.frequency ?? -Infinity) || alphabetical(a, b),
      );
    case 'syllables':
      return copy.sort((a, b) => a.syllables - b.syllables || alphabetical(a, b));
    case 'alphabetical':
      return copy.sort(alphabetical);
    default:
      throw new Error(`sortResults: unhandled RhymeSortOrder "${String(order)}"`);
  }
}

export const filterBySyllables = (results: readonly RhymeResult[], n: number | undefined): RhymeResult[] =>
  n === undefined ? [...results] : results.filter((r) => r.syllables === n);

export function filterObscure(
  results: readonly RhymeResult[],
  hide: boolean,
): { visible: RhymeResult[]; hiddenCount: number } {
  if (!hide) return { visible: [...results], hiddenCount: 0 };
  const visible = results.filter((r) => r.isCommon !== false);
  return { visible, hiddenCount: results.length - visible.length };
}

export function groupBySyllables(
  results: readonly RhymeResult[],
): { syllables: number; results: RhymeResult[] }[] {
  const groups = new Map<number, RhymeResult[]>();
  for (const r of results) {
    const group = groups.get(r.syllables);
    if (group) group.push(r);
    else groups.set(r.syllables, [r]);
  }
  return [...groups.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([syllables, list]) => ({ syllables, results: list }));
}

/** Moves the keyboard focus among the result rows of a container, clamped at both ends. */
export function moveResultFocus(container: HTMLElement | null, delta: number): void {
  if (!container) return;
  const items = [...container.querySelectorAll<HTMLElement>('[data-testid="rhyme.result.item"]')];
  if (items.length === 0) return;
  const focused = container.ownerDocument.activeElement;
  const current = items.findIndex((item) => focused !== null && item.contains(focused));
  const target =
    current < 0
      ? delta > 0
        ? 0
        : items.length - 1
      : Math.max(0, Math.min(items.length - 1, current + delta));
  items[target]?.focus();
}
