// WordNet: the four indexes parsed in memory; each synset parsed from its data file, by its byte offset, when
// asked for. The data files are kept as they are in memory (22 MB), as a read from disk per synset was slower.
// Parsing the indexes takes about a second, which the first rhyme answers (a definition per word) should not
// wait for: until something needs the whole index, a lemma is found by binary search in the sorted index files.
// WordNet's lists of irregular forms (6,000 lines) are read apart, as the npm package of the files leaves them out.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { lemmasOf } from './base-forms.js';
import type { Offensive } from './offensive.js';
import { ITEMS_PER_STEP, staged, type Staged } from './staged.js';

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
  /** an adjective similar to a head adjective, found through it */
  satellite: boolean;
  /** the lexicographer file that holds it (WordNet's lexnames: 8 is noun.body, 20 noun.plant) */
  lexFile: number;
}

const posOf = (symbol: string): WordNetPos => (symbol === 's' ? 'a' : (symbol as WordNetPos));
export const lemmaText = (lemma: string): string => lemma.replace(/_/g, ' ').replace(/\(\w+\)$/, '');

/** One line of an index file: its lemma and entry; null for the licence lines at the top. */
function indexLine(line: string, pos: WordNetPos): { lemma: string; entry: IndexEntry } | null {
  if (line === '' || line.startsWith(' ')) return null;
  const fields = line.trim().split(' ');
  const synsets = Number(fields[2]);
  const pointerCount = Number(fields[3]);
  const tagged = Number(fields[5 + pointerCount]);
  const offsets = fields.slice(6 + pointerCount, 6 + pointerCount + synsets).map(Number);
  return { lemma: lemmaText(fields[0] as string), entry: { pos, offsets, tagged } };
}

/** Where each line of a file starts. */
function lineStarts(file: Buffer): number[] {
  const starts: number[] = [];
  for (let at = 0; at < file.length;) {
    starts.push(at);
    const end = file.indexOf(10, at);
    if (end < 0) break;
    at = end + 1;
  }
  return starts;
}

/** The lines of a file read as Latin-1, one at a time (a whole file split at once is one long pause). */
export function* linesOf(file: Buffer): Generator<string, void, void> {
  for (let at = 0; at < file.length;) {
    const end = file.indexOf(10, at);
    yield file.toString('latin1', at, end < 0 ? file.length : end);
    if (end < 0) break;
    at = end + 1;
  }
}

/** The index files write a lemma lower case, its spaces as underscores; nothing else can be found in them. */
const INDEX_KEY = /^[a-z0-9.'/ -]+$/;

const TAG_COUNTS_KEPT = 50_000;

/** A sense key's synset type: noun, verb, adjective, adverb, satellite adjective. */
const SENSE_TYPES: Record<string, WordNetPos> = { '1': 'n', '2': 'v', '3': 'a', '4': 'r', '5': 'a' };

export class WordNet {
  private parsed: Map<string, IndexEntry[]> | undefined;
  /** The whole index, parsed at first use or by the warm-up in steps. */
  readonly wholeIndex: Staged<Map<string, IndexEntry[]>> = staged(() => this.indexSteps());
  private readonly indexFiles: Record<WordNetPos, { file: Buffer; starts: number[] }>;
  private readonly files: Record<WordNetPos, Buffer>;
  private senseIndex: { file: Buffer; starts: number[] } | undefined;
  /** Tag counts looked up, kept as a synonym list asks for those of every member it lists; emptied when full. */
  private readonly counted = new Map<string, Map<string, number>>();

  /** Irregular forms ("mice", "bade") with the lemmas WordNet's lists give them, in the order of `POS_FILES`. */
  private readonly irregular = new Map<string, { lemma: string; pos: WordNetPos }[]>();

  /** `dir` holds the index and data files, `exceptionDir` the lists of irregular forms (`noun.exc`...). */
  constructor(
    private readonly dir: string,
    exceptionDir: string,
  ) {
    const indexFile = (pos: WordNetPos) => {
      const file = readFileSync(join(dir, `index.${POS_FILES[pos]}`));
      return { file, starts: lineStarts(file) };
    };
    this.indexFiles = { n: indexFile('n'), v: indexFile('v'), a: indexFile('a'), r: indexFile('r') };
    this.files = {
      n: readFileSync(join(dir, 'data.noun')),
      v: readFileSync(join(dir, 'data.verb')),
      a: readFileSync(join(dir, 'data.adj')),
      r: readFileSync(join(dir, 'data.adv')),
    };
    for (const pos of Object.keys(POS_FILES) as WordNetPos[]) {
      // Each line is a form and its lemmas, spaces written as underscores; 100 kB in all, split at once.
      for (const line of readFileSync(join(exceptionDir, `${POS_FILES[pos]}.exc`), 'latin1').split('\n')) {
        const [form = '', ...lemmas] = line.split(' ').map((field) => field.replace(/_/g, ' '));
        if (form === '') continue;
        let known = this.irregular.get(form);
        if (!known) this.irregular.set(form, (known = []));
        for (const lemma of lemmas) if (lemma !== '') known.push({ lemma, pos });
      }
    }
  }

  /** The lemmas WordNet's lists of irregular forms give the form ("bade": bid as a verb), held or not. */
  irregularLemmas(form: string): readonly { lemma: string; pos: WordNetPos }[] {
    return this.irregular.get(form) ?? [];
  }

  /** Every lemma with its entries (parts of speech in the order noun, verb, adj, adv), parsed at first use. */
  get index(): Map<string, IndexEntry[]> {
    return this.wholeIndex();
  }

  private *indexSteps(): Generator<void, Map<string, IndexEntry[]>, void> {
    const index = new Map<string, IndexEntry[]>();
    let read = 0;
    for (const pos of Object.keys(POS_FILES) as WordNetPos[]) {
      for (const line of linesOf(this.indexFiles[pos].file)) {
        if (++read % ITEMS_PER_STEP === 0) yield;
        const found = indexLine(line, pos);
        if (!found) continue;
        const entries = index.get(found.lemma);
        if (entries) entries.push(found.entry);
        else index.set(found.lemma, [found.entry]);
      }
    }
    this.parsed = index;
    return index;
  }

  /** The lemma's entries as `index` has them, without parsing all of it while it is not parsed yet. */
  private lookUp(lemma: string): IndexEntry[] | undefined {
    if (this.parsed) return this.parsed.get(lemma);
    if (!INDEX_KEY.test(lemma)) return undefined;
    const key = Buffer.from(lemma.replace(/ /g, '_'), 'latin1');
    const found: IndexEntry[] = [];
    for (const pos of Object.keys(POS_FILES) as WordNetPos[]) {
      const { file, starts } = this.indexFiles[pos];
      // The files are sorted by their lines' first field, byte by byte (the licence lines, starting with a space,
      // come first).
      let lo = 0;
      let hi = starts.length;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        const start = starts[mid] as number;
        const lineEnd = file.indexOf(10, start);
        const space = file.indexOf(32, start);
        const end =
          space < 0 || (lineEnd >= 0 && lineEnd < space) ? (lineEnd < 0 ? file.length : lineEnd) : space;
        const order = file.compare(key, 0, key.length, start, end);
        if (order === 0) {
          const line = indexLine(file.toString('latin1', start, lineEnd < 0 ? file.length : lineEnd), pos);
          if (line && line.lemma === lemma) found.push(line.entry);
          break;
        }
        if (order < 0) lo = mid + 1;
        else hi = mid;
      }
    }
    return found.length > 0 ? found : undefined;
  }

  /** The sense index, read at first need (80 ms), or ahead of it while nothing is asked. */
  readSenseIndex(): { file: Buffer; starts: number[] } {
    this.senseIndex ??= (() => {
      const file = readFileSync(join(this.dir, 'index.sense'));
      return { file, starts: lineStarts(file) };
    })();
    return this.senseIndex;
  }

  /**
   * How often the tagged corpus met the lemma in each of its senses, by `${pos} ${offset}`: sense keys of one
   * lemma are neighbours in the sorted sense index, found by binary search. Read at first use, as the rhymes'
   * first answers do not need it.
   */
  tagCounts(lemma: string): ReadonlyMap<string, number> {
    const kept = this.counted.get(lemma);
    if (kept) return kept;
    const counts = new Map<string, number>();
    if (!INDEX_KEY.test(lemma)) return counts;
    if (this.counted.size >= TAG_COUNTS_KEPT) this.counted.clear();
    this.counted.set(lemma, counts);
    const { file, starts } = this.readSenseIndex();
    const key = Buffer.from(`${lemma.replace(/ /g, '_')}%`, 'latin1');
    let lo = 0;
    let hi = starts.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const start = starts[mid] as number;
      if (key.compare(file, start, Math.min(start + key.length, file.length)) > 0) lo = mid + 1;
      else hi = mid;
    }
    for (let i = lo; i < starts.length; i++) {
      const start = starts[i] as number;
      if (file.compare(key, 0, key.length, start, Math.min(start + key.length, file.length)) !== 0) break;
      const end = file.indexOf(10, start);
      // sense_key offset sense_number tag_count; the key's first digit after the % is the synset's type.
      const [senseKey = '', offset, , count] = file
        .toString('latin1', start, end < 0 ? file.length : end)
        .split(' ');
      const type = SENSE_TYPES[senseKey.charAt(key.length)];
      if (type) counts.set(`${type} ${Number(offset)}`, Number(count));
    }
    return counts;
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
    const type = fields[2] as string;
    return {
      offset,
      pos: posOf(type),
      words,
      pointers,
      definition,
      gloss,
      satellite: type === 's',
      lexFile: Number(fields[1]),
    };
  }

  /** The lemma's index entries, commonest part of speech first (by tagged senses; ties noun, verb, adj, adv). */
  entries(lemma: string): IndexEntry[] {
    return [...(this.lookUp(lemma) ?? [])].sort((a, b) => b.tagged - a.tagged);
  }

  /**
   * The lemma's commonest sense that WordNet spells in lower case, and not as a symbol, so a word is not glossed by
   * a name or symbol written as it is ("He" helium beside "he", the unit g beside "gee"); null when there is none.
   */
  commonestWordSense(lemma: string): Synset | null {
    for (const entry of this.entries(lemma)) {
      for (const offset of entry.offsets) {
        const synset = this.synset(entry.pos, offset);
        if (synset && asWord(synset, lemma)) return synset;
      }
    }
    return null;
  }

  /** The senses WordNet has seen the lemma used in that spell it in lower case, commonest first. */
  private sensesInUse(lemma: string): Synset[] {
    const senses: Synset[] = [];
    for (const entry of this.entries(lemma))
      for (const offset of entry.offsets.slice(0, entry.tagged)) {
        const synset = this.synset(entry.pos, offset);
        if (synset?.words.includes(lemma)) senses.push(synset);
      }
    return senses;
  }

  /** The lemma's commonest sense that WordNet has seen it used in as a word (see `asWord`); null when none. */
  senseInUse(lemma: string): Synset | null {
    return this.sensesInUse(lemma).find((synset) => !asSymbol(synset, lemma)) ?? null;
  }

  /** Whether WordNet has seen the lemma used, in lower case, only as a symbol ("gee" as g, "amp" as ampere). */
  seenOnlyAsSymbol(lemma: string): boolean {
    const senses = this.sensesInUse(lemma);
    return senses.length > 0 && senses.every((synset) => asSymbol(synset, lemma));
  }

  /** The lemma's commonest sense, or null when WordNet does not know it. */
  commonestSense(lemma: string): Synset | null {
    const entry = this.entries(lemma)[0];
    const offset = entry?.offsets[0];
    return entry && offset !== undefined ? this.synset(entry.pos, offset) : null;
  }
}

/** Lexicographer files: measures and units; writing and speech, the letters among them. */
const QUANTITY = 23;
const COMMUNICATION = 10;
const LETTER = /\bletter of the \w+ alphabet\b/;
const VOWEL = /[aeiouy]/;

/** The lemma's letters, in order, within a longer member that does not hold it as a word ("mg" in milligram). */
const abbreviates = (lemma: string, member: string): boolean => {
  const name = member.toLowerCase();
  if (name.length <= lemma.length || name.split(/[ -]/).includes(lemma)) return false;
  let at = 0;
  for (const letter of name) if (letter === lemma[at]) at++;
  return at === lemma.length;
};

/**
 * A sense in which the lemma is only the symbol of a unit or a letter: another member names it first, the lemma
 * is at most three letters, and it is written without a vowel ("lb"), abbreviates a longer member ("mg" of
 * milligram, "in" of inch) or names a letter that heads it ("gee" of g, "zee" of Z); not a unit's own name ("ton"
 * of short ton) or a clipped one ("kilo").
 */
export function asSymbol(synset: Synset, lemma: string): boolean {
  const head = synset.words[0] ?? lemma;
  if (lemma.length > 3 || head === lemma || synset.pos !== 'n') return false;
  const kind =
    synset.lexFile === QUANTITY || (synset.lexFile === COMMUNICATION && LETTER.test(synset.definition));
  return (
    kind &&
    (head.length === 1 || !VOWEL.test(lemma) || synset.words.some((member) => abbreviates(lemma, member)))
  );
}

/** A sense that has the lemma as a word: spelled in lower case, not as a name or abbreviation, and no symbol. */
export const asWord = (synset: Synset, lemma: string): boolean =>
  synset.words.includes(lemma) && !asSymbol(synset, lemma);

const POS_ORDER: readonly WordNetPos[] = ['n', 'v', 'a', 'r'];
export const capitalised = (member: string): boolean => member !== member.toLowerCase();
/** A sense that is one named thing ("Mars" the planet, "Bob Hope"). */
export const isInstance = (synset: Synset): boolean =>
  synset.pointers.some((pointer) => pointer.symbol === '@i');
/** One named thing, or a sense all of whose members are written as names. */
export const isProper = (synset: Synset): boolean => isInstance(synset) || synset.words.every(capitalised);
/**
 * A verb whose commonest sense is the word alone is offered that sense's kinds ("love": adore, cherish), this
 * many at most: they are what a thesaurus lists there, where a noun's kinds ("bonfire" of "fire") are not.
 */
const KINDS_OF_A_LONE_SENSE = 12;

/** The synonyms of one lemma, in the given part of speech only when one is given. */
function lemmaSynonyms(wordnet: WordNet, lemma: string, pos: WordNetPos | undefined, offensive?: Offensive) {
  const counts = wordnet.tagCounts(lemma);
  const countOf = (synset: Synset) => counts.get(`${synset.pos} ${synset.offset}`) ?? 0;
  // Each part of speech whole, the one holding the lemma's commonest sense first; within it, its senses
  // commonest first, as the tagged corpus counted them.
  const groups = wordnet
    .entries(lemma)
    .filter((entry) => pos === undefined || entry.pos === pos)
    .map((entry) => {
      const senses = entry.offsets
        .map((offset) => wordnet.synset(entry.pos, offset))
        .filter((s): s is Synset => s !== null)
        .map((synset) => ({ synset, count: countOf(synset) }))
        .sort((a, b) => b.count - a.count);
      const top = senses[0]?.count ?? 0;
      const total = senses.reduce((sum, sense) => sum + sense.count, 0);
      return { pos: entry.pos, senses, top, total };
    })
    .sort(
      (a, b) => b.top - a.top || b.total - a.total || POS_ORDER.indexOf(a.pos) - POS_ORDER.indexOf(b.pos),
    );
  const shown = (sense: Synset): boolean =>
    !isProper(sense) &&
    // A sense holding an offensive member (marked so in it, or an offensive word) is left out whole: "screw" and
    // "bonk" go with the marked "fuck".
    !(
      offensive &&
      sense.words.some((member) => offensive.sense(sense.pos, sense.offset, member) || offensive.word(member))
    );
  // Within a sense, the members most often met in it first.
  const members = (sense: Synset): string[] =>
    shown(sense)
      ? sense.words
          .filter((member) => !capitalised(member))
          .map((member, at) => ({
            member,
            at,
            count: wordnet.tagCounts(member).get(`${sense.pos} ${sense.offset}`) ?? 0,
          }))
          .sort((a, b) => b.count - a.count || a.at - b.at)
          .map(({ member }) => member)
      : [];
  // The senses a pointer leads to, those whose members are met most in them first (melancholy before
  // tragicomical among the senses similar to sad).
  const related = (synset: Synset, symbol: string, most = Infinity): Synset[] =>
    synset.pointers
      .filter((pointer) => pointer.symbol === symbol)
      .slice(0, most)
      .map((pointer) => wordnet.synset(pointer.pos, pointer.offset))
      .filter((s): s is Synset => s !== null)
      .map((sense, at) => ({
        sense,
        at,
        count: Math.max(
          ...sense.words.map((w) => wordnet.tagCounts(w).get(`${sense.pos} ${sense.offset}`) ?? 0),
        ),
      }))
      .sort((a, b) => b.count - a.count || a.at - b.at)
      .map(({ sense }) => sense);
  const listed: string[] = [];
  for (const group of groups) {
    for (const [rank, { synset }] of group.senses.entries()) {
      if (!shown(synset)) continue;
      const own = members(synset);
      listed.push(...own);
      if (synset.pos === 'a') {
        // An adjective's similar senses: a head's satellites ("lovely" of "beautiful"); a satellite's head and,
        // for its commonest sense, the head's other satellites ("gorgeous": beautiful, lovely, stunning), which
        // for a rarer sense would drown the list in another meaning ("stormy" of "angry": windy, breezy).
        if (!synset.satellite) listed.push(...related(synset, '&').flatMap(members));
        for (const head of synset.satellite ? related(synset, '&') : []) {
          listed.push(...members(head));
          if (rank > 0) continue;
          for (const sister of related(head, '&'))
            if (sister.offset !== synset.offset) listed.push(...members(sister));
        }
      } else if (synset.pos === 'v' && rank === 0 && own.every((member) => member === lemma))
        listed.push(...related(synset, '~', KINDS_OF_A_LONE_SENSE).flatMap(members));
    }
  }
  return listed;
}

/**
 * A word's synonyms: those of the form as written, then those of the lemmas it is an inflection of in the part
 * of speech it is one in ("loved": of the adjective, then of the verb "love"). Without proper nouns, the word
 * itself and its lemmas, and without the senses `offensive` finds offensive, when given.
 */
export function synonymsOf(wordnet: WordNet, word: string, offensive?: Offensive): string[] {
  const forms: { lemma: string; pos?: WordNetPos }[] = [{ lemma: word }, ...lemmasOf(wordnet, word)];
  const seen = new Set(forms.map((form) => form.lemma));
  const out: string[] = [];
  for (const form of forms) {
    for (const member of lemmaSynonyms(wordnet, form.lemma, form.pos, offensive)) {
      if (seen.has(member)) continue;
      seen.add(member);
      out.push(member);
    }
  }
  return out;
}
