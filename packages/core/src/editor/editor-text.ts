// The editor's text operations, free of React and the DOM so each can be checked on its own.
// Positions are UTF-16 code-unit offsets, as the text area reports them.

export const DRAFT_SONG_ID = '__draft__';

/** A whole new text and where the caret goes in it. */
export interface TextEdit {
  text: string;
  caret: number;
}

export interface WordRange {
  word: string;
  start: number;
  end: number;
}

export function isTitleBlank(title: string): boolean {
  return title.trim() === '';
}

export interface ProcessLyricsOptions {
  trimTrailingWhitespace: boolean;
  insertFinalNewline: boolean;
}

/** The lyrics as they are saved. */
export function processLyrics(text: string, options: ProcessLyricsOptions): string {
  let out = options.trimTrailingWhitespace ? text.replace(/[ \t]+(?=\n|$)/g, '') : text;
  if (options.insertFinalNewline && out !== '' && !out.endsWith('\n')) out += '\n';
  return out;
}

const WORD_CHAR = /[a-zA-Z']/;

/** The word of letters and apostrophes around `position`, apostrophes dropped; none for single letters. */
export function wordAt(text: string, position: number): WordRange | null {
  if (!Number.isInteger(position) || position < 0 || position > text.length) return null;
  let start = position;
  while (start > 0 && WORD_CHAR.test(text.charAt(start - 1))) start -= 1;
  let end = position;
  while (end < text.length && WORD_CHAR.test(text.charAt(end))) end += 1;
  const word = text.slice(start, end).replace(/'/g, '');
  return word.length >= 2 ? { word, start, end } : null;
}

function clampRange(text: string, start: number, end: number): [number, number] {
  const s = Math.min(Math.max(0, start), text.length);
  const e = Math.min(Math.max(s, end), text.length);
  return [s, e];
}

/** Replaces [start, end) by `insert`; the caret follows it. */
export function replaceRange(text: string, start: number, end: number, insert: string): TextEdit {
  const [s, e] = clampRange(text, start, end);
  return { text: text.slice(0, s) + insert + text.slice(e), caret: s + insert.length };
}

/** A word pick: one space before it unless it starts a line or follows a space; nothing after it. */
export function plainInsertion(text: string, start: number, end: number, insert: string): TextEdit {
  const [s, e] = clampRange(text, start, end);
  const before = s > 0 ? text.charAt(s - 1) : '';
  const space = s > 0 && before !== '\n' && before !== ' ' ? ' ' : '';
  return replaceRange(text, s, e, space + insert);
}

/** Removes the word before `position` (skipping whitespace first); the whitespace after it stays. */
export function scratchWord(text: string, position: number): TextEdit | null {
  let end = Math.min(Math.max(0, position), text.length);
  while (end > 0 && /\s/.test(text.charAt(end - 1))) end -= 1;
  let start = end;
  while (start > 0 && !/\s/.test(text.charAt(start - 1))) start -= 1;
  if (start === end) return null;
  return { text: text.slice(0, start) + text.slice(end), caret: start };
}

/** Removes up to `count` characters before `position`. */
export function backspaceChars(text: string, position: number, count: number): TextEdit {
  const end = Math.min(Math.max(0, position), text.length);
  const start = Math.max(0, end - Math.max(0, Math.floor(count) || 0));
  return { text: text.slice(0, start) + text.slice(end), caret: start };
}

export interface IndentOptions {
  indentStyle: 'spaces' | 'tabs';
  tabWidth: number;
}

export function indentUnit(options: IndentOptions): string {
  if (options.indentStyle === 'tabs') return '\t';
  const width = Number.isFinite(options.tabWidth) ? Math.max(1, Math.floor(options.tabWidth)) : 2;
  return ' '.repeat(width);
}

/** Tab: the selection becomes one indentation unit. */
export function insertIndent(text: string, start: number, end: number, options: IndentOptions): TextEdit {
  return replaceRange(text, start, end, indentUnit(options));
}

/** Enter keeping the line's leading spaces and tabs; none when the line has none up to the caret. */
export function newlineKeepingIndent(text: string, start: number, end: number): TextEdit | null {
  const [s, e] = clampRange(text, start, end);
  const lineStart = text.lastIndexOf('\n', s - 1) + 1;
  const indent = /^[ \t]*/.exec(text.slice(lineStart, s))?.[0] ?? '';
  if (indent === '') return null;
  return replaceRange(text, s, e, '\n' + indent);
}

export interface AutoSaveDelayOptions {
  autoSaveOnIdle: boolean;
  autoSaveIdleSeconds: unknown;
}

const DEFAULT_IDLE_SECONDS = 5;

/** Milliseconds of quiet before an automatic save. */
export function autoSaveDelay(options: AutoSaveDelayOptions): number {
  if (!options.autoSaveOnIdle) return 1500;
  const seconds =
    typeof options.autoSaveIdleSeconds === 'number' && Number.isFinite(options.autoSaveIdleSeconds)
      ? options.autoSaveIdleSeconds
      : DEFAULT_IDLE_SECONDS;
  return Math.max(1, seconds) * 1000;
}

/** 0-based line of `position`: the line feeds before it. */
export function lineOf(text: string, position: number): number {
  let line = 0;
  const end = Math.min(Math.max(0, position), text.length);
  for (let i = text.indexOf('\n'); i !== -1 && i < end; i = text.indexOf('\n', i + 1)) line += 1;
  return line;
}

/** A non-empty selection loses the whitespace it took at its end (a double-click's trailing space). */
export function trimSelectionEnd(text: string, start: number, end: number): number {
  let e = end;
  while (e > start && /\s/.test(text.charAt(e - 1))) e -= 1;
  return e;
}

export type ImportMode = 'append' | 'replace';

/** Imported text after the editor's own text, a blank line between; alone when the editor is empty. */
export function importedLyrics(current: string, text: string, mode: ImportMode): string {
  if (mode === 'replace') return text;
  return current === '' ? text : `${current}\n\n${text}`;
}

const DEFAULT_INTERVAL_SECONDS = 30;

/** Milliseconds between automatic saves while changes keep coming without a pause. */
export function autoSaveInterval(options: { autoSaveIntervalSeconds: unknown }): number {
  const seconds =
    typeof options.autoSaveIntervalSeconds === 'number' && Number.isFinite(options.autoSaveIntervalSeconds)
      ? options.autoSaveIntervalSeconds
      : DEFAULT_INTERVAL_SECONDS;
  return Math.max(1, seconds) * 1000;
}

/**
 * A block of lines (a generated section or song): the selection is replaced by the text unchanged, on lines of its
 * own, with a line break before it unless it starts the text or a line, and one after unless it ends the text or
 * a line already; the caret goes after the text.
 */
export function blockInsertion(text: string, start: number, end: number, insert: string): TextEdit {
  const [s, e] = clampRange(text, start, end);
  // After a blank line, as sections stand apart; at the top of the text it needs none.
  const head = text.slice(0, s);
  const before = head.trim() === '' || head.endsWith('\n\n') ? '' : head.endsWith('\n') ? '\n' : '\n\n';
  const after = e < text.length && text.charAt(e) !== '\n' ? '\n' : '';
  return {
    text: text.slice(0, s) + before + insert + after + text.slice(e),
    caret: s + before.length + insert.length,
  };
}
