// ARPAbet phonemes as the pronouncing dictionary writes them: vowels carry a stress digit (0, 1 or 2).

const VOWELS = new Set([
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
]);

/** Each vowel with its stress digit, to its bare form: the indexes strip stress off a million phonemes. */
const STRESSED = new Map(
  [...VOWELS].flatMap((vowel) => ['0', '1', '2'].map((digit) => [vowel + digit, vowel])),
);
/** Every form of every vowel, bare or with a stress digit. */
const VOWEL_FORMS = new Set([...VOWELS, ...STRESSED.keys()]);

export function stripStress(phoneme: string): string {
  const bare = STRESSED.get(phoneme);
  if (bare !== undefined) return bare;
  const last = phoneme.charCodeAt(phoneme.length - 1);
  return last >= 48 && last <= 50 ? phoneme.slice(0, -1) : phoneme;
}

export const isVowel = (phoneme: string): boolean => VOWEL_FORMS.has(phoneme);

/** Every consonant of the dictionary's phoneme set. */
export const CONSONANT_PHONEMES: readonly string[] = [
  'P',
  'B',
  'T',
  'D',
  'K',
  'G',
  'F',
  'V',
  'TH',
  'DH',
  'S',
  'Z',
  'SH',
  'ZH',
  'HH',
  'CH',
  'JH',
  'M',
  'N',
  'NG',
  'L',
  'R',
  'W',
  'Y',
];

const isStressed = (phoneme: string): boolean => phoneme.endsWith('1') || phoneme.endsWith('2');

export function syllableCount(phonemes: readonly string[]): number {
  let count = 0;
  for (const phoneme of phonemes) if (isVowel(phoneme)) count++;
  return count;
}

/** Where a rhyme starts: the last stressed vowel, else the last vowel; -1 without a vowel. */
export function rhymeStart(phonemes: readonly string[]): number {
  let last = -1;
  for (let i = phonemes.length - 1; i >= 0; i--) {
    const p = phonemes[i] as string;
    if (!isVowel(p)) continue;
    if (isStressed(p)) return i;
    if (last < 0) last = i;
  }
  return last;
}

/** The phonemes (without stress) from the n-th vowel counted from the end; null with fewer than n vowels. */
export function tailFromVowel(phonemes: readonly string[], n: number): string[] | null {
  let seen = 0;
  for (let i = phonemes.length - 1; i >= 0; i--) {
    if (isVowel(phonemes[i] as string) && ++seen === n) return phonemes.slice(i).map(stripStress);
  }
  return null;
}

/** Whether a pronunciation carries a stressed vowel: words without one (a, the, to) make poor rhymes. */
export const hasStress = (phonemes: readonly string[]): boolean =>
  phonemes.some((p) => isVowel(p) && isStressed(p));

/**
 * Where a rhyme on the word's main stress starts: its last primary-stressed vowel, else where `rhymeStart` says.
 * "shadow" (SH AE1 D OW2) rhymes there on "AE D OW", not on its trailing secondary "OW".
 */
export function primaryRhymeStart(phonemes: readonly string[]): number {
  for (let i = phonemes.length - 1; i >= 0; i--)
    if (phonemes[i]?.endsWith('1') && isVowel(phonemes[i] as string)) return i;
  return rhymeStart(phonemes);
}

/** The rhyming part from the main stress, and, when a secondary stress follows it, the part from there. */
export function stressedTails(
  phonemes: readonly string[],
): { primary: string[]; secondary: string[] | null } | null {
  const primary = primaryRhymeStart(phonemes);
  if (primary < 0) return null;
  const last = rhymeStart(phonemes);
  return {
    primary: phonemes.slice(primary).map(stripStress),
    secondary: last > primary ? phonemes.slice(last).map(stripStress) : null,
  };
}

/** The rhyming part of a pronunciation, without stress; null without a vowel. */
export function rhymeTail(phonemes: readonly string[]): string[] | null {
  const start = rhymeStart(phonemes);
  return start < 0 ? null : phonemes.slice(start).map(stripStress);
}

/** Only the vowels of a stress-free phoneme run, as one key. */
export const vowelKey = (tail: readonly string[]): string => tail.filter(isVowel).join(' ');

// Consonants by place, manner and voicing: two that differ in one of these sound alike.
type Features = readonly [place: string, manner: string, voiced: boolean];
const CONSONANTS: Record<string, Features> = {
  P: ['lips', 'stop', false],
  B: ['lips', 'stop', true],
  T: ['ridge', 'stop', false],
  D: ['ridge', 'stop', true],
  K: ['velum', 'stop', false],
  G: ['velum', 'stop', true],
  F: ['teeth-lip', 'fricative', false],
  V: ['teeth-lip', 'fricative', true],
  TH: ['teeth', 'fricative', false],
  DH: ['teeth', 'fricative', true],
  S: ['ridge', 'fricative', false],
  Z: ['ridge', 'fricative', true],
  SH: ['palate', 'fricative', false],
  ZH: ['palate', 'fricative', true],
  HH: ['glottis', 'fricative', false],
  CH: ['palate', 'affricate', false],
  JH: ['palate', 'affricate', true],
  M: ['lips', 'nasal', true],
  N: ['ridge', 'nasal', true],
  NG: ['velum', 'nasal', true],
  L: ['ridge', 'liquid', true],
  R: ['palate', 'liquid', true],
  W: ['lips', 'glide', true],
  Y: ['palate', 'glide', true],
};

/** Two different consonants that differ in voicing, place or manner alone. */
export function similarConsonants(a: string, b: string): boolean {
  const x = CONSONANTS[a];
  const y = CONSONANTS[b];
  if (!x || !y || a === b) return false;
  const differences = (x[0] === y[0] ? 0 : 1) + (x[1] === y[1] ? 0 : 1) + (x[2] === y[2] ? 0 : 1);
  return differences === 1;
}

/** The consonants that sound like each one: differing in voicing, place or manner alone. */
const SIMILAR = new Map(
  CONSONANT_PHONEMES.map((c) => [c, CONSONANT_PHONEMES.filter((d) => similarConsonants(c, d))]),
);

/**
 * Every rhyming part (stress-free phonemes) with the same vowels that is one step from the given one: one
 * consonant swapped for a similar one, or one consonant more or less. Each as one text.
 */
export function nearTails(tail: readonly string[]): Set<string> {
  const out = new Set<string>();
  const add = (phonemes: readonly string[]): void => {
    out.add(phonemes.join(' '));
  };
  tail.forEach((phoneme, i) => {
    if (VOWELS.has(phoneme)) return;
    for (const similar of SIMILAR.get(phoneme) ?? [])
      add([...tail.slice(0, i), similar, ...tail.slice(i + 1)]);
    add([...tail.slice(0, i), ...tail.slice(i + 1)]);
  });
  // A rhyming part starts at its vowel: a consonant more goes after it.
  for (let i = 1; i <= tail.length; i++)
    for (const consonant of CONSONANT_PHONEMES) add([...tail.slice(0, i), consonant, ...tail.slice(i)]);
  out.delete(tail.join(' '));
  return out;
}

/** Edit distance of two phoneme runs, giving up (answering limit + 1) once it exceeds the limit. */
export function editDistance(a: readonly string[], b: readonly string[], limit: number): number {
  if (Math.abs(a.length - b.length) > limit) return limit + 1;
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    let best = i;
    for (let j = 1; j <= b.length; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      const value = Math.min(
        (previous[j] as number) + 1,
        (row[j - 1] as number) + 1,
        (previous[j - 1] as number) + cost,
      );
      row.push(value);
      if (value < best) best = value;
    }
    if (best > limit) return limit + 1;
    previous = row;
  }
  return previous[b.length] as number;
}
