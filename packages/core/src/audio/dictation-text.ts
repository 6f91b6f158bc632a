// Pure text processing between the recogniser and the lyrics: filtering, voice commands and caret-aware insertion.

export const WHISPER_MODEL_FILES = {
  tiny: 'ggml-tiny.bin',
  'tiny.en': 'ggml-tiny.en.bin',
  base: 'ggml-base.bin',
  'base.en': 'ggml-base.en.bin',
  small: 'ggml-small.bin',
  medium: 'ggml-medium.bin',
} as const;

export type WhisperModelSize = keyof typeof WHISPER_MODEL_FILES;

/** Sent as the initial prompt with every recognition run; steers the recogniser towards punctuated, cased text. */
export const DICTATION_INITIAL_PROMPT =
  "Okay, here's the next part. It starts soft, then it lifts \u2014 can you hear it? Let's go.";

export type DictationAction = { type: 'scratch' } | { type: 'backspace'; count: number };

export interface VoiceCommandMatch {
  /** The words as recognised. */
  trigger: string;
  /** The inserted text; "" for actions. */
  replacement: string;
  startIndex: number;
  endIndex: number;
}

export interface DictationResult {
  text: string;
  actions: DictationAction[];
  commands: VoiceCommandMatch[];
}

export type VoiceCommand =
  { words: string; replacement: string } | { words: string; action: DictationAction };

const PARAGRAPH = '\n\n';

// Order matters: a pattern that is part of a longer one comes after it ("paragraph" after "new paragraph").
export const VOICE_COMMANDS: readonly VoiceCommand[] = [
  { words: 'scratch that', action: { type: 'scratch' } },
  { words: 'delete that', action: { type: 'backspace', count: 1 } },
  { words: 'backspace', action: { type: 'backspace', count: 1 } },
  { words: 'new paragraph', replacement: PARAGRAPH },
  { words: 'next paragraph', replacement: PARAGRAPH },
  { words: 'paragraph', replacement: PARAGRAPH },
  { words: 'new line', replacement: '\n' },
  { words: 'next line', replacement: '\n' },
  { words: 'new verse', replacement: PARAGRAPH },
  { words: 'new chorus', replacement: PARAGRAPH },
  { words: 'new bridge', replacement: PARAGRAPH },
  { words: 'full stop', replacement: '.' },
  { words: 'period', replacement: '.' },
  { words: 'comma', replacement: ',' },
  { words: 'question mark', replacement: '?' },
  { words: 'exclamation point', replacement: '!' },
  { words: 'exclamation mark', replacement: '!' },
  { words: 'colon', replacement: ':' },
  { words: 'semicolon', replacement: ';' },
  { words: 'ellipsis', replacement: '\u2026' },
  { words: 'em dash', replacement: '\u2014' },
  { words: 'dash', replacement: '\u2014' },
  { words: 'hyphen', replacement: '-' },
  { words: 'open quote', replacement: '\u201C' },
  { words: 'close quote', replacement: '\u201D' },
  { words: 'quote', replacement: '"' },
  { words: 'open parenthesis', replacement: '(' },
  { words: 'close parenthesis', replacement: ')' },
  { words: 'open paren', replacement: '(' },
  { words: 'close paren', replacement: ')' },
  { words: 'open bracket', replacement: '[' },
  { words: 'close bracket', replacement: ']' },
];

const MARKER_WORDS = ['music', 'applause', 'laughter', 'silence', 'noise'] as const;

export const HALLUCINATION_MARKERS: readonly string[] = [
  '[BLANK_AUDIO]',
  ...MARKER_WORDS.flatMap((w) => [`[${w}]`, `(${w})`]),
];

export const VAD_STATE_LABELS: Readonly<Record<string, string>> = {
  idle: 'idle',
  speaking_maybe: 'maybe',
  speaking: 'speaking',
  trailing_silence: 'trailing',
};

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const MARKER_RE = new RegExp(HALLUCINATION_MARKERS.map(escapeRegExp).join('|'), 'gi');

const commandSource = (words: string) => `\\b${escapeRegExp(words)}\\b`;

const COMMAND_RES = VOICE_COMMANDS.map((c) => new RegExp(commandSource(c.words), 'gi'));

const ISOLATE_RES = VOICE_COMMANDS.map((c) => {
  const p = commandSource(c.words);
  return new RegExp(`[,.]\\s*(${p})\\s*[,.]?|(${p})\\s*[,.]`, 'gi');
});

// Whitespace other than line feeds: line breaks are content in lyrics.
const BLANKS_RUN = /[^\S\n]+/g;
const trimBlanks = (s: string) => s.replace(/^[^\S\n]+|[^\S\n]+$/g, '');

const EMPTY_RESULT = (): DictationResult => ({ text: '', actions: [], commands: [] });

export function cleanTranscript(text: string): string {
  const cleaned = trimBlanks(
    text
      .replace(MARKER_RE, ' ')
      .replace(BLANKS_RUN, ' ')
      .replace(/ *\n */g, '\n')
      .replace(/\n{3,}/g, PARAGRAPH),
  );
  // Speech content: an ASCII letter or digit, or anything beyond ASCII.
  if (/[0-9A-Za-z\u0080-\u{10FFFF}]/u.test(cleaned) || /^\n+$/.test(cleaned)) return cleaned;
  return '';
}

const normaliseForEcho = (s: string) =>
  s
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, ' ')
    .replace(/\s+/g, ' ')
    .trim();

/** True when the recogniser returned (the start of) the initial prompt instead of speech. */
export function isPromptEcho(text: string, prompt: string = DICTATION_INITIAL_PROMPT): boolean {
  const n = normaliseForEcho(text);
  if (n === '' || n.split(' ').length < 4) return false;
  const p = normaliseForEcho(prompt);
  return p.startsWith(n) && (p.length === n.length || p[n.length] === ' ');
}

/** Drops the commas and full stops the recogniser puts around spoken commands. */
export function isolateVoiceCommands(text: string): string {
  let out = text;
  for (const re of ISOLATE_RES) {
    out = out.replace(re, (_m, a: string | undefined, b: string | undefined) => ` ${a ?? b ?? ''} `);
  }
  return out.replace(/ {2,}/g, ' ').trim();
}

export function applyVoiceCommands(input: string): DictationResult {
  let text = isolateVoiceCommands(input);
  const actions: { action: DictationAction; position: number }[] = [];
  const commands: VoiceCommandMatch[] = [];
  VOICE_COMMANDS.forEach((command, row) => {
    const matches = [...text.matchAll(COMMAND_RES[row]!)];
    for (let i = matches.length - 1; i >= 0; i--) {
      const m = matches[i]!;
      const start = m.index;
      const trigger = m[0];
      const end = start + trigger.length;
      const replacement = 'action' in command ? '' : command.replacement;
      if ('action' in command) actions.push({ action: { ...command.action }, position: start });
      commands.push({ trigger, replacement, startIndex: start, endIndex: end });
      text = text.slice(0, start) + replacement + text.slice(end);
    }
  });
  // Array.prototype.sort is stable.
  actions.sort((a, b) => a.position - b.position);
  commands.sort((a, b) => a.startIndex - b.startIndex);
  text = text
    .replace(/ +(?=[.,!?;:\u2026\u2014)}\]])/g, '')
    .replace(/([\u201C({[]) +/g, '$1')
    .replace(/ +(?=\u201D)/g, '')
    .replace(/ *(\n+) */g, '$1')
    .replace(/ {2,}/g, ' ')
    .replace(/ +$/, '');
  return { text, actions: actions.map((a) => a.action), commands };
}

export interface FinalizeOptions {
  enableVoiceCommands?: boolean;
}

/** Every recognised text passes through here before it reaches the lyrics. */
export function finalizeTranscript(text: string, options: FinalizeOptions = {}): DictationResult {
  const cleaned = cleanTranscript(text);
  if (cleaned === '' || isPromptEcho(cleaned)) return EMPTY_RESULT();
  if (options.enableVoiceCommands === false) return { text: cleaned, actions: [], commands: [] };
  return applyVoiceCommands(cleaned);
}

const CLOSING_MARKS = new Set([',', '.', '!', '?', ';', ':', '\u2026', ')', ']', '}', '\u201D']);
const OPENING_MARKS = new Set(['(', '[', '{', '\u201C']);
const RUNNING_MARKS = new Set([',', ';', ':', '\u2014', '-']);

const keepsCase = (word: string) =>
  word === 'I' ||
  /^I['\u2019]/.test(word) ||
  (word.length >= 2 && word === word.toUpperCase() && /[A-Z]/.test(word));

export function prepareDictationInsertion(
  before: string,
  dictated: string,
): { insertion: string; trimBefore: number } {
  let d = trimBlanks(dictated);
  if (d === '') return { insertion: '', trimBefore: 0 };
  const trimBefore = /[^\S\n]*$/.exec(before)![0].length;
  const rest = before.slice(0, before.length - trimBefore);
  const prev = rest === '' ? '' : (Array.from(rest.slice(-2)).at(-1) ?? '');

  if (prev !== '' && CLOSING_MARKS.has(d[0]!) && d[0] === prev) {
    d = d.slice(1).replace(/^[^\S\n]+/, '');
    if (d === '') return { insertion: '', trimBefore };
  }

  if (/^[\p{L}\p{N}]$/u.test(prev) || RUNNING_MARKS.has(prev)) {
    const firstWord = d.split(/\s/, 1)[0]!;
    if (!keepsCase(firstWord)) {
      const first = String.fromCodePoint(d.codePointAt(0)!);
      d = first.toLowerCase() + d.slice(first.length);
    }
  }

  const separated =
    prev !== '' && prev !== '\n' && !OPENING_MARKS.has(prev) && !CLOSING_MARKS.has(d[0]!) && d[0] !== '\n';
  return { insertion: (separated ? ' ' : '') + d, trimBefore };
}

const clamp = (n: number, lo: number, hi: number) => (Number.isNaN(n) ? lo : Math.min(Math.max(n, lo), hi));

/** Replaces the selection with dictated text; the blanks before the caret give way to the insertion's separator. */
export function insertDictationAtCursor(
  text: string,
  selectionStart: number,
  selectionEnd: number,
  dictated: string,
): { text: string; cursor: number } {
  const start = clamp(selectionStart, 0, text.length);
  const end = clamp(selectionEnd, start, text.length);
  const { insertion, trimBefore } = prepareDictationInsertion(text.slice(0, start), dictated);
  const cut = start - trimBefore;
  return { text: text.slice(0, cut) + insertion + text.slice(end), cursor: cut + insertion.length };
}
