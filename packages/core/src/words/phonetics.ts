// ARPAbet phonemes, as the word service sends them, turned into readable syllables.

export const ARPABET_VOWELS = [
  'AA',
  'AE',
  'AH',
  'AO',
  'AW',
  'AY',
  'EH',
  'ER',
  'EY',
  'IH',
  'IY',
  'OW',
  'OY',
  'UH',
  'UW',
] as const;

const VOWELS: ReadonlySet<string> = new Set(ARPABET_VOWELS);

export const PHONEME_SPELLING: Readonly<Record<string, string>> = {
  AA: 'ah',
  AE: 'a',
  AH: 'uh',
  AO: 'aw',
  AW: 'ow',
  AY: 'ai',
  EH: 'eh',
  ER: 'er',
  EY: 'ay',
  IH: 'ih',
  IY: 'ee',
  OW: 'oh',
  OY: 'oy',
  UH: 'u',
  UW: 'oo',
  B: 'b',
  CH: 'ch',
  D: 'd',
  DH: 'th',
  F: 'f',
  G: 'g',
  HH: 'h',
  JH: 'j',
  K: 'k',
  L: 'l',
  M: 'm',
  N: 'n',
  NG: 'ng',
  P: 'p',
  R: 'r',
  S: 's',
  SH: 'sh',
  T: 't',
  TH: 'th',
  V: 'v',
  W: 'w',
  Y: 'y',
  Z: 'z',
  ZH: 'zh',
};

export interface SyllableChunk {
  text: string;
  stressed: boolean;
}

export interface SyllableEcho {
  syllables: { text: string; stressed: boolean; matched: boolean }[];
}

export const stripStress = (p: string): string => p.replace(/[012]$/, '');

export const isVowelPhoneme = (p: string): boolean => VOWELS.has(stripStress(p));

export function stressOf(p: string): number {
  const digit = /[012]$/.exec(p);
  return digit ? Number(digit[0]) : -1;
}

export function readablePhoneme(p: string): string {
  const bare = stripStress(p);
  return PHONEME_SPELLING[bare] ?? bare.toLowerCase();
}

export function phonemesToSyllables(phonemes: readonly string[]): SyllableChunk[] {
  const vowels: number[] = [];
  phonemes.forEach((p, i) => {
    if (isVowelPhoneme(p)) vowels.push(i);
  });
  return vowels.map((position, k) => {
    const start = k === 0 ? 0 : position;
    const end = vowels[k + 1] ?? phonemes.length;
    const stress = stressOf(phonemes[position] as string);
    const stressed = stress === 1 || stress === 2;
    const text = phonemes.slice(start, end).map(readablePhoneme).join('');
    return { text: stressed ? text.toUpperCase() : text, stressed };
  });
}

export function syllableEcho(phonemes: readonly string[], n: number): SyllableEcho {
  const chunks = phonemesToSyllables(phonemes);
  const k = Math.max(0, Math.min(chunks.length, n));
  return { syllables: chunks.map((c, i) => ({ ...c, matched: i >= chunks.length - k })) };
}

/** Where the highlight of the last n syllables starts in the spelled word; the word's length for none. */
export function tailHighlightStart(word: string, n: number | undefined): number {
  if (n === undefined || !(n > 0)) return word.length;
  const groups = [...word.matchAll(/[aeiouy]+/gi)];
  const c = groups.length - n;
  if (c <= 0) return 0;
  const group = groups[c - 1] as RegExpMatchArray;
  return (group.index ?? 0) + group[0].length;
}
