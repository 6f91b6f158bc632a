// The service's part of the marks: which line ends rhyme and which words carry a primary stress. Asked 300 ms after
// the last change, each distinct word once; the last answer stays in use while the next loads, and a failure
// leaves the marks away without a word to the user.
import { hashKey, keepPreviousData, type QueryKey } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';

import { procedureResults, trpc } from '../../api';
import type { Preferences } from '../../prefs';
import type { LineInfo } from '../sections';
import { stressKey, type RhymeGroups, type StressPatterns } from './decorations';

export const HIGHLIGHT_DELAY_MS = 300;
/**
 * The longest word the service looks up. A longer run of letters is no word of the dictionary, and sending it would
 * make the service refuse the whole list, so it is left out.
 */
export const MAX_MARKED_WORD = 64;

/** The lines' end words, lower-cased, each once, in order of first appearance. */
export function rhymeWordList(lines: readonly LineInfo[]): string[] {
  const words = new Set<string>();
  for (const line of lines)
    if (line.endWord && line.endWord.length <= MAX_MARKED_WORD) words.add(line.endWord.toLowerCase());
  return [...words];
}

const WORD_RUN = /[A-Za-z'\u2019]+/g;

/** Every run of letters and apostrophes, apostrophes removed and lower-cased, each once, in order. */
export function stressWordList(text: string): string[] {
  const words = new Set<string>();
  for (const run of text.matchAll(WORD_RUN)) {
    const word = stressKey(run[0]);
    if (word !== '' && word.length <= MAX_MARKED_WORD) words.add(word);
  }
  return [...words];
}

/**
 * `stressWordList` of the whole text, kept line by line: a pause after typing scans only the lines that changed
 * (runs of letters never cross a line break, so the lines' lists in order make the text's).
 */
export class StressWordLists {
  private byLine = new Map<string, readonly string[]>();

  list(lines: readonly LineInfo[]): string[] {
    const next = new Map<string, readonly string[]>();
    const words = new Set<string>();
    for (const line of lines) {
      const own = next.get(line.text) ?? this.byLine.get(line.text) ?? stressWordList(line.text);
      next.set(line.text, own);
      for (const word of own) words.add(word);
    }
    this.byLine = next;
    return [...words];
  }
}

const sameWords = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((word, i) => word === b[i]);

/** The list `make` builds from the latest inputs, 300 ms after they last changed; kept when it is the same. */
function useSettledList(on: boolean, make: () => string[], inputs: readonly unknown[]): string[] {
  const [list, setList] = useState<string[]>([]);
  useEffect(() => {
    if (!on) return undefined;
    const timer = setTimeout(() => {
      const next = make();
      setList((previous) => (sameWords(previous, next) ? previous : next));
    }, HIGHLIGHT_DELAY_MS);
    return () => clearTimeout(timer);
    // `make` reads exactly these inputs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [on, ...inputs]);
  return on ? list : [];
}

function toRhymeGroups(data: unknown): RhymeGroups | null {
  const parsed = procedureResults['rhyme.analyzeLineEndRhymes'].safeParse(data);
  if (!parsed.success) return null;
  const groups = new Map<
    string,
    { suffixKey: string; color: string; words: ReadonlySet<string> | string[] }
  >();
  for (const [word, group] of Object.entries(parsed.data)) groups.set(word.toLowerCase(), group);
  return groups;
}

function toStressPatterns(data: unknown): StressPatterns | null {
  const parsed = procedureResults['rhyme.getStressPatterns'].safeParse(data);
  if (!parsed.success) return null;
  return new Map(Object.entries(parsed.data).map(([word, pattern]) => [word.toLowerCase(), pattern]));
}

/**
 * The query's key hashed once per word list: the query hook hashes its key on every render, and the overlay renders
 * on every keystroke with thousands of words in the key, which holds nothing else that changes.
 */
function useListHash(words: readonly string[]): (key: QueryKey) => string {
  const [hashes] = useState(() => new WeakMap<readonly string[], string>());
  return (key) => {
    let hash = hashes.get(words);
    if (hash === undefined) {
      hash = hashKey(key);
      hashes.set(words, hash);
    }
    return hash;
  };
}

export interface HighlightData {
  rhymeGroups: RhymeGroups | null;
  stressPatterns: StressPatterns | null;
}

export function useHighlightData({
  lines,
  editor,
}: {
  lines: readonly LineInfo[];
  editor: Preferences['editor'];
}): HighlightData {
  const rhymeOn = editor.rhymeHighlighting;
  const stressOn = editor.syllableStressHighlighting;
  const rhymeWords = useSettledList(rhymeOn, () => rhymeWordList(lines), [lines, editor]);
  const [stressLists] = useState(() => new StressWordLists());
  const stressWords = useSettledList(stressOn, () => stressLists.list(lines), [lines]);

  // Failures are silent: the marks stay away, and the editor goes on.
  const quiet = { placeholderData: keepPreviousData } as const;
  const rhymeHash = useListHash(rhymeWords);
  const stressHash = useListHash(stressWords);
  const rhymes = trpc.rhyme.analyzeLineEndRhymes.useQuery(
    { words: rhymeWords },
    { ...quiet, queryKeyHashFn: rhymeHash, enabled: rhymeOn && rhymeWords.length > 0 },
  );
  const stress = trpc.rhyme.getStressPatterns.useQuery(
    { words: stressWords },
    { ...quiet, queryKeyHashFn: stressHash, enabled: stressOn && stressWords.length > 0 },
  );
  const rhymeData = rhymeOn && rhymeWords.length > 0 ? rhymes.data : undefined;
  const stressData = stressOn && stressWords.length > 0 ? stress.data : undefined;
  const rhymeGroups = useMemo(() => (rhymeData === undefined ? null : toRhymeGroups(rhymeData)), [rhymeData]);
  const stressPatterns = useMemo(
    () => (stressData === undefined ? null : toStressPatterns(stressData)),
    [stressData],
  );
  return { rhymeGroups, stressPatterns };
}
