// The rhyme panel's arithmetic and readings, apart from React: limits, paging, effective sort and grouping,
// AI words, syllable chips, the echo line and the depth chips' titles.
import { syllableEcho } from './phonetics';
import {
  RHYME_SORT_ORDERS,
  type RhymeDepth,
  type RhymeDisplayMode,
  type RhymeResult,
  type RhymeSortOrder,
} from './results';

export const SHOW_MORE_STEP = 25;
export const RHYME_TYPES = ['perfect', 'near', 'assonance', 'sounds-like'] as const;
export type PagingType = (typeof RHYME_TYPES)[number];
export type ExtraPageSizes = Partial<Record<PagingType, number>>;
export const NOTICE_MS = 4000;
export const COPIED_SECTION_MS = 1500;

export const plural = (n: number, word: string) => `${word}${n === 1 ? '' : 's'}`;

export interface RhymeLimitPrefs {
  maxResultsPerType: number;
  maxTotalResults: number;
}

export const pageSize = (p: RhymeLimitPrefs) => Math.max(1, p.maxResultsPerType);
export const typeCap = (p: RhymeLimitPrefs) => Math.max(0, p.maxTotalResults);

export function shownCount(p: RhymeLimitPrefs, extra: ExtraPageSizes, type: PagingType): number {
  return Math.min(extra[type] ?? pageSize(p), typeCap(p));
}

export const mainLimit = (p: RhymeLimitPrefs, extra: ExtraPageSizes) =>
  Math.max(pageSize(p), extra.perfect ?? 0, extra.near ?? 0, extra.assonance ?? 0);

export const soundsLikeLimit = (p: RhymeLimitPrefs, extra: ExtraPageSizes) =>
  Math.max(1, Math.min(50, Math.max(pageSize(p), extra['sounds-like'] ?? 0)));

export const multiLimit = (p: RhymeLimitPrefs) => Math.max(1, Math.min(50, p.maxResultsPerType));
export const aiCount = (p: RhymeLimitPrefs) => Math.max(1, Math.min(10, p.maxResultsPerType));

export function showMore(p: RhymeLimitPrefs, extra: ExtraPageSizes, type: PagingType): ExtraPageSizes {
  return { ...extra, [type]: (extra[type] ?? pageSize(p)) + SHOW_MORE_STEP };
}

export function showAll(p: RhymeLimitPrefs, extra: ExtraPageSizes, type: PagingType): ExtraPageSizes {
  return { ...extra, [type]: Math.max(1, p.maxTotalResults) };
}

/** An answer that filled its limit may have more on the service. */
export function hasMore(p: RhymeLimitPrefs, extra: ExtraPageSizes, type: PagingType, total: number): boolean {
  const limit = type === 'sounds-like' ? soundsLikeLimit(p, extra) : mainLimit(p, extra);
  return total > (extra[type] ?? pageSize(p)) || total >= limit;
}

export const isPagingType = (key: string): key is PagingType =>
  (RHYME_TYPES as readonly string[]).includes(key);

/** A stored order the panel does not know reads as relevance. */
export const storedSortOrder = (value: unknown): RhymeSortOrder =>
  (RHYME_SORT_ORDERS as readonly unknown[]).includes(value) ? (value as RhymeSortOrder) : 'relevance';

export function effectiveSort(
  mode: 'word' | 'multi',
  stored: unknown,
  hasFrequency: boolean,
): RhymeSortOrder {
  const order = storedSortOrder(stored);
  if (mode === 'word') return order === 'frequency' && !hasFrequency ? 'relevance' : order;
  return order === 'syllables' ? 'relevance' : order;
}

export function effectiveDisplayMode(stored: unknown): RhymeDisplayMode {
  if (stored === 'grouped' || stored === 'syllables' || stored === 'flat') return stored;
  // "confidence" from older settings, and anything else, read as one list.
  return stored === 'confidence' ? 'flat' : 'grouped';
}

export const hasFrequencyData = (lists: readonly (readonly RhymeResult[])[]) =>
  lists.some((list) => list.some((r) => r.frequency !== undefined));

export function syllableCounts(lists: readonly (readonly RhymeResult[])[]): number[] {
  return [...new Set(lists.flatMap((list) => list.map((r) => r.syllables)))].sort((a, b) => a - b);
}

export function aiWords(
  rhymes: readonly string[] | undefined,
  shown: readonly (readonly RhymeResult[])[],
  count: number,
): string[] {
  if (!rhymes) return [];
  const seen = new Set(shown.flatMap((list) => list.map((r) => r.word.toLowerCase())));
  const out: string[] = [];
  for (const word of rhymes) {
    if (out.length >= count) break;
    const key = word.toLowerCase();
    if (word === '' || seen.has(key)) continue;
    seen.add(key);
    out.push(word);
  }
  return out;
}

export type EchoLine =
  { kind: 'echo'; syllables: { text: string; matched: boolean }[] } | { kind: 'text'; text: string };

export function echoLine(
  query: string,
  answer: {
    syllables: number;
    querySyllableCount?: number | undefined;
    queryPhonemes?: string[] | undefined;
  },
): EchoLine {
  const m = answer.syllables;
  if (answer.queryPhonemes) {
    const echo = syllableEcho(answer.queryPhonemes, m).syllables;
    if (echo.length > 0) return { kind: 'echo', syllables: echo };
  }
  const n = answer.querySyllableCount;
  if (n !== undefined && n < m)
    return {
      kind: 'text',
      text: `"${query}" has ${n} ${plural(n, 'syllable')} — showing broader suggestions instead of an exact ${m}-syllable match.`,
    };
  return { kind: 'text', text: `Rhyming on the last ${m} ${plural(m, 'syllable')} of "${query}"` };
}

export function depthChipTitle(query: string, depth: RhymeDepth, known: number | undefined): string {
  if (depth === 'auto') return 'Automatically pick how many trailing syllables to rhyme on';
  if (known !== undefined && depth > known)
    return `"${query}" has only ${known} ${plural(known, 'syllable')}`;
  return `Rhyme on the last ${depth} syllables`;
}

export const resolvedDepth = (depth: RhymeDepth, answered: number | undefined): number =>
  answered ?? (depth === 'auto' ? 2 : depth);
