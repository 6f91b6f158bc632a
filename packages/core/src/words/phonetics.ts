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

/**
 * Consonant runs that can begin an English syllable. A syllable takes the longest of them from the consonants
 * before its vowel, the rest stay with the syllable before: "carry me home" reads KA·ree·MEE·HOHM, not
 * KAR·eem·EEH·OHM, as a word's first consonants begin its syllable.
 */
const ONSETS: ReadonlySet<string> = new Set([
  ...'B CH D DH F G HH JH K L M N P R S SH T TH V W Y Z ZH'.split(' '),
  ...(
    'P R,P L,B R,B L,T R,D R,K R,K L,G R,G L,F R,F L,TH R,SH R,T W,D W,K W,G W,TH W,S W,S P,S T,S K,S M,S N,' +
    'S L,S F,P Y,B Y,F Y,V Y,M Y,K Y,HH Y,G Y,N Y,L Y,S P R,S T R,S K R,S P L,S K W,S K Y,S P Y'
  ).split(','),
]);

/** How many of the consonants before a vowel begin its syllable. */
function onsetLength(consonants: readonly string[]): number {
  for (let length = Math.min(3, consonants.length); length > 0; length--)
    if (ONSETS.has(consonants.slice(-length).map(stripStress).join(' '))) return length;
  return 0;
}

export function phonemesToSyllables(phonemes: readonly string[]): SyllableChunk[] {
  const vowels: number[] = [];
  phonemes.forEach((p, i) => {
    if (isVowelPhoneme(p)) vowels.push(i);
  });
  const starts = vowels.map((position, k) =>
    k === 0 ? 0 : position - onsetLength(phonemes.slice((vowels[k - 1] as number) + 1, position)),
  );
  return vowels.map((position, k) => {
    const end = starts[k + 1] ?? phonemes.length;
    const stress = stressOf(phonemes[position] as string);
    const stressed = stress === 1 || stress === 2;
    const text = phonemes.slice(starts[k], end).map(readablePhoneme).join('');
    return { text: stressed ? text.toUpperCase() : text, stressed };
  });
}

export function syllableEcho(phonemes: readonly string[], n: number): SyllableEcho {
  const chunks = phonemesToSyllables(phonemes);
  const k = Math.max(0, Math.min(chunks.length, n));
  return { syllables: chunks.map((c, i) => ({ ...c, matched: i >= chunks.length - k })) };
}

/** Letters that can begin a written syllable, as `ONSETS` for the spelling. */
const LETTER_ONSETS: ReadonlySet<string> = new Set([
  ...'bcdfghjklmnpqrstvwxz',
  ...'bl br ch cl cr dr fl fr gl gr kl kn ph pl pr qu sc sh sk sl sm sn sp st sw th tr tw wh wr'.split(' '),
  ...'sch scr shr spl spr str squ thr'.split(' '),
]);

/**
 * Where the highlight of the last n syllables starts in the spelled word; the word's length for none. It starts
 * where a syllable does: after the vowels before the last n, leaving the consonants that cannot begin a syllable
 * with the one before ("grand|daughter", not "gra|nddaughter") and never before a space.
 */
export function tailHighlightStart(word: string, n: number | undefined): number {
  if (n === undefined || !(n > 0)) return word.length;
  const groups = [...word.matchAll(/[aeiouy]+/gi)];
  const c = groups.length - n;
  if (c <= 0) return 0;
  const before = groups[c - 1] as RegExpMatchArray;
  const next = groups[c] as RegExpMatchArray;
  const from = (before.index ?? 0) + before[0].length;
  const to = next.index ?? from;
  const between = word.slice(from, to);
  const gap = Math.max(between.lastIndexOf(' '), between.lastIndexOf('-'), between.lastIndexOf("'"));
  if (gap >= 0) return from + gap + 1;
  const lower = between.toLowerCase();
  for (let length = Math.min(3, lower.length); length > 0; length--)
    if (LETTER_ONSETS.has(lower.slice(-length))) return to - length;
  return to;
}
