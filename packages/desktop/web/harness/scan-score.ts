// How far a recognised page is from its ground truth: its lines, the gaps between its stanzas, and the share of
// its characters wrong (edit distance over the lines' text, blank lines and the spacing around lines aside).
import { readFileSync } from 'node:fs';

export const fixture = (name: string) => new URL(`./import-fixtures/${name}`, import.meta.url);

export const SONGS = ['wildflower-road', 'paper-lanterns'] as const;
export const SCANS = [
  { kind: 'scan', file: 'scan.png', type: 'image/png' },
  { kind: 'rotated', file: 'rotated.png', type: 'image/png' },
  { kind: 'cropped', file: 'cropped.jpg', type: 'image/jpeg' },
] as const;

/** A song's text as its scan shows it: the 12 pt page the scans are of wrapped the one long line. */
export const scannedTruth = (song: string) =>
  readFileSync(fixture(`${song}.txt`), 'utf8').replace('let it find us there', 'let it find us\nthere');

/** The text's lines, each with whether a blank line stands before it. */
export const shape = (text: string) =>
  text
    .trim()
    .split(/\n/)
    .reduce<{ line: string; gap: boolean }[]>((lines, line, i, all) => {
      if (line.trim() !== '') lines.push({ line: line.trim(), gap: i > 0 && all[i - 1]!.trim() === '' });
      return lines;
    }, []);

function distance(a: string, b: string): number {
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++) {
      next[j] = Math.min(row[j]! + 1, next[j - 1]! + 1, row[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return row[b.length]!;
}

const characters = (text: string) =>
  shape(text)
    .map((l) => l.line)
    .join('\n');

/** The characters the error rate counts. */
export const characterCount = (text: string) => characters(text).length;

/** The character error rate of a text against the truth. */
export const cer = (text: string, truth: string) =>
  distance(characters(text), characters(truth)) / characters(truth).length;

/**
 * The gaps between stanzas: how many of the truth's were kept and how many blank lines stand inside a stanza.
 * Null when the line counts differ, so that lines cannot be paired.
 */
export function stanzaGaps(text: string, truth: string): { kept: number; of: number; inside: number } | null {
  const got = shape(text);
  const want = shape(truth);
  if (got.length !== want.length) return null;
  return {
    kept: want.filter((w, i) => w.gap && got[i]!.gap).length,
    of: want.filter((w) => w.gap).length,
    inside: got.filter((g, i) => g.gap && !want[i]!.gap).length,
  };
}
