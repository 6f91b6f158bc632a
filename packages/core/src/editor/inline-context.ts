// Inline AI suggestions' text logic: whether and how a line may be asked for at the caret, the lines around it,
// and the request cut to what the service takes, so that a song with odd metadata or very long lyrics still gets
// its candidates instead of a refusal nobody sees.

export type InlineMode = 'next-line' | 'complete-line';

export interface CursorContext {
  before: string[];
  after: string[];
  section?: string;
}

export interface InlineContext {
  mode: InlineMode;
  partialLine: string;
}

/** Non-blank characters the whole text needs before anything is asked. */
export const INLINE_MIN_CHARS = 8;

const isSpace = (code: number) =>
  code === 32 || (code >= 9 && code <= 13) || code === 0xa0 || code === 0xfeff;

/** Whether the text, trimmed, holds at least `n` characters, without copying a long text on every keystroke. */
function trimmedAtLeast(text: string, n: number): boolean {
  if (text.length < n) return false;
  let start = 0;
  while (start < text.length && isSpace(text.charCodeAt(start))) start += 1;
  let end = text.length;
  while (end > start && isSpace(text.charCodeAt(end - 1))) end -= 1;
  return end - start >= n;
}

const SENTENCE_END = /[.!?:]['")\]]?\s*$/;

export function inlineSuggestionContext(
  text: string,
  selectionStart: number,
  selectionEnd: number,
): InlineContext | null {
  if (selectionStart !== selectionEnd) return null;
  const caret = selectionStart;
  if (!Number.isInteger(caret) || caret < 0 || caret > text.length) return null;
  if (!trimmedAtLeast(text, INLINE_MIN_CHARS)) return null;
  if (caret < text.length && text.charCodeAt(caret) !== 10) return null;
  const partialLine = text.slice(caret === 0 ? 0 : text.lastIndexOf('\n', caret - 1) + 1, caret);
  if (partialLine.trim() === '') return { mode: 'next-line', partialLine: '' };
  if (SENTENCE_END.test(partialLine)) return { mode: 'next-line', partialLine };
  return { mode: 'complete-line', partialLine };
}

const SECTION_WORD = /[[(](verse|chorus|bridge|pre-chorus|outro|intro)[^\])]*[\])]/i;

export function buildCursorContext(
  text: string,
  caret: number,
  { linesBefore = 4, linesAfter = 4 }: { linesBefore?: number; linesAfter?: number } = {},
): CursorContext {
  const at = Math.min(Math.max(0, Math.trunc(caret) || 0), text.length);
  const lines = text.split('\n');
  let line = 0;
  for (let i = text.indexOf('\n'); i !== -1 && i < at; i = text.indexOf('\n', i + 1)) line += 1;
  const kept = (from: number, to: number) =>
    lines
      .slice(Math.max(0, from), Math.max(0, to))
      .map((l) => l.trimEnd())
      .filter((l) => l !== '');
  const context: CursorContext = {
    before: kept(line - linesBefore, line),
    after: kept(line + 1, line + 1 + linesAfter),
  };
  for (let i = line; i >= 0; i -= 1) {
    const match = SECTION_WORD.exec(lines[i]!);
    if (match) {
      context.section = match[1]!.toLowerCase();
      break;
    }
  }
  return context;
}

/** The service's limits on what an AI request may carry. */
export const AI_LIMITS = {
  lyrics: 50_000,
  genre: 50,
  key: 20,
  language: 10,
  bpmMin: 40,
  bpmMax: 240,
  line: 500,
} as const;

export interface AiMetadata {
  genre?: string;
  key?: string;
  bpm?: number;
}

/** The song's genre, key and bpm as the service takes them: what falls outside its limits is left out. */
export function fitMetadata(meta: {
  genre?: string | null;
  key?: string | null;
  bpm?: number | null;
}): AiMetadata {
  const out: AiMetadata = {};
  if (meta.genre && meta.genre.trim() !== '' && meta.genre.length <= AI_LIMITS.genre) out.genre = meta.genre;
  if (meta.key && meta.key.trim() !== '' && meta.key.length <= AI_LIMITS.key) out.key = meta.key;
  if (
    typeof meta.bpm === 'number' &&
    Number.isInteger(meta.bpm) &&
    meta.bpm >= AI_LIMITS.bpmMin &&
    meta.bpm <= AI_LIMITS.bpmMax
  )
    out.bpm = meta.bpm;
  return out;
}

/** A reply language the service takes, or none. */
export function fitLanguage(language: string | null | undefined): string | undefined {
  const trimmed = language?.trim() ?? '';
  return trimmed !== '' && trimmed.length <= AI_LIMITS.language ? trimmed : undefined;
}

const lastChars = (text: string, n: number) => (text.length > n ? text.slice(text.length - n) : text);

export interface InlineRequest extends AiMetadata {
  lyrics: string;
  tone: string;
  songId?: string;
  mode: InlineMode;
  partialLine?: string;
  cursorContext: CursorContext;
}

/**
 * The inline request for the caret: the whole lyrics, or for a text beyond the service's limit the 50,000
 * characters that end at the caret; the partial line and context lines cut to their last 500.
 */
export function inlineRequest({
  text,
  caret,
  context,
  song,
  tone,
  songId,
}: {
  text: string;
  caret: number;
  context: InlineContext;
  song: { genre?: string | null; key?: string | null; bpm?: number | null };
  tone: string;
  songId?: string | null;
}): InlineRequest {
  const cursor = buildCursorContext(text, caret);
  const cut = (lines: string[]) => lines.map((line) => lastChars(line, AI_LIMITS.line));
  return {
    lyrics: text.length <= AI_LIMITS.lyrics ? text : lastChars(text.slice(0, caret), AI_LIMITS.lyrics),
    ...fitMetadata(song),
    tone,
    ...(songId ? { songId } : {}),
    mode: context.mode,
    ...(context.mode === 'complete-line'
      ? { partialLine: lastChars(context.partialLine, AI_LIMITS.line) }
      : {}),
    cursorContext: {
      before: cut(cursor.before),
      after: cut(cursor.after),
      ...(cursor.section ? { section: cursor.section } : {}),
    },
  };
}
