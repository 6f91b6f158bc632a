// WordNet: the four indexes parsed in memory; each synset parsed from its data file, by its byte offset, when
// asked for. The data files are kept as they are in memory (22 MB), as a read from disk per synset was slower.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export type WordNetPos = 'n' | 'v' | 'a' | 'r';
export const POS_FILES: Record<WordNetPos, string> = { n: 'noun', v: 'verb', a: 'adj', r: 'adv' };
/** The part of speech as the word tools name it. */
export const PART_OF_SPEECH = { n: 'n', v: 'v', a: 'adj', r: 'adv' } as const;

/** One index line: the lemma's synsets in one part of speech, commonest first. */
export interface IndexEntry {
  pos: WordNetPos;
  offsets: number[];
  /** senses of the lemma seen in the tagged corpus */
  tagged: number;
}

export interface Pointer {
  symbol: string;
  offset: number;
  pos: WordNetPos;
  /** the source and target word numbers; 0 for the whole synset */
  source: number;
  target: number;
}

export interface Synset {
  offset: number;
  pos: WordNetPos;
  /** members, underscores as spaces */
  words: string[];
  pointers: Pointer[];
  /** the definition, without the examples */
  definition: string;
  gloss: string;
}

const posOf = (symbol: string): WordNetPos => (symbol === 's' ? 'a' : (symbol as WordNetPos));
export const lemmaText = (lemma: string): string => lemma.replace(/_/g, ' ').replace(/\(\w+\)$/, '');

export class WordNet {
  readonly index = new Map<string, IndexEntry[]>();
  private readonly files: Record<WordNetPos, Buffer>;

  constructor(dir: string) {
    for (const pos of Object.keys(POS_FILES) as WordNetPos[]) {
      for (const line of readFileSync(join(dir, `index.${POS_FILES[pos]}`), 'latin1').split('\n')) {
        if (line === '' || line.startsWith(' ')) continue;
        const fields = line.trim().split(' ');
        const synsets = Number(fields[2]);
        const pointerCount = Number(fields[3]);
        const tagged = Number(fields[5 + pointerCount]);
        const offsets = fields.slice(6 + pointerCount, 6 + pointerCount + synsets).map(Number);
        const lemma = lemmaText(fields[0] as string);
        const entries = this.index.get(lemma);
        const entry = { pos, offsets, tagged };
        if (entries) entries.push(entry);
        else this.index.set(lemma, [entry]);
      }
    }
    this.files = {
      n: readFileSync(join(dir, 'data.noun')),
      v: readFileSync(join(dir, 'data.verb')),
      a: readFileSync(join(dir, 'data.adj')),
      r: readFileSync(join(dir, 'data.adv')),
    };
  }

  /** A data file as read, for a pass over all its synsets. */
  dataFile(pos: WordNetPos): Buffer {
    return this.files[pos];
  }

  /** The synset at a byte offset of a data file. */
  synset(pos: WordNetPos, offset: number): Synset | null {
    const file = this.files[pos];
    if (!Number.isSafeInteger(offset) || offset < 0 || offset >= file.length) return null;
    const end = file.indexOf(10, offset);
    const line = file.toString('latin1', offset, end < 0 ? file.length : end);
    const bar = line.indexOf(' | ');
    const fields = (bar < 0 ? line : line.slice(0, bar)).split(' ');
    if (Number(fields[0]) !== offset) return null;
    const wordCount = parseInt(fields[3] as string, 16);
    const words: string[] = [];
    for (let i = 0; i < wordCount; i++) words.push(lemmaText(fields[4 + i * 2] as string));
    let at = 4 + wordCount * 2;
    const pointerCount = Number(fields[at++]);
    const pointers: Pointer[] = [];
    for (let i = 0; i < pointerCount; i++, at += 4) {
      const st = fields[at + 3] as string;
      pointers.push({
        symbol: fields[at] as string,
        offset: Number(fields[at + 1]),
        pos: posOf(fields[at + 2] as string),
        source: parseInt(st.slice(0, 2), 16),
        target: parseInt(st.slice(2), 16),
      });
    }
    const gloss = bar < 0 ? '' : line.slice(bar + 3).trim();
    const definition = gloss.split(/;\s*"/)[0]?.replace(/;\s*$/, '').trim() ?? '';
    return { offset, pos: posOf(fields[2] as string), words, pointers, definition, gloss };
  }

  /** The lemma's index entries, commonest part of speech first (by tagged senses; ties noun, verb, adj, adv). */
  entries(lemma: string): IndexEntry[] {
    return [...(this.index.get(lemma) ?? [])].sort((a, b) => b.tagged - a.tagged);
  }

  /** The lemma's commonest sense, or null when WordNet does not know it. */
  commonestSense(lemma: string): Synset | null {
    const entry = this.entries(lemma)[0];
    const offset = entry?.offsets[0];
    return entry && offset !== undefined ? this.synset(entry.pos, offset) : null;
  }
}
