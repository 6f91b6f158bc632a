// What the overlay marks in the text, as spans over character offsets: section colours, focus dimming, rhyming
// line ends, stressed words, matches of the selected word, and visible whitespace and line endings.
import type { Preferences } from '../../prefs';
import type { LineInfo, Section } from '../sections';
import { rhymeBackground, sectionClass } from './colours';
import { mergeDecorations } from './merge';

export interface Decoration {
  start: number;
  /** Exclusive. */
  end: number;
  classes: string[];
  style?: Record<string, string>;
  /** Drawn instead of the one character the span covers. */
  replacement?: string;
}

export interface RhymeGroup {
  suffixKey: string;
  color: string;
  words: ReadonlySet<string> | readonly string[];
}

/** By lower-cased line-end word. */
export type RhymeGroups = ReadonlyMap<string, RhymeGroup>;
/** By lower-cased word without apostrophes: stress digits joined by "-". */
export type StressPatterns = ReadonlyMap<string, string>;

export interface OverlayContext {
  selectedWord: string | null;
  /** 0-based; null when the caret's line is not known. */
  cursorLine: number | null;
  rhymeGroups: RhymeGroups | null;
  stressPatterns: StressPatterns | null;
}

export type OverlayPreferences = Pick<
  Preferences['editor'],
  | 'rhymeHighlighting'
  | 'rhymeHighlightColor'
  | 'syllableStressHighlighting'
  | 'sectionColorCoding'
  | 'focusMode'
  | 'matchingWordHighlight'
  | 'showWhitespace'
  | 'showLineEndings'
>;

/** Whether any mark is on: then the text area's own text is transparent and the overlay draws it. */
export function needsOverlay(editor: OverlayPreferences): boolean {
  return (
    editor.rhymeHighlighting ||
    editor.syllableStressHighlighting ||
    editor.sectionColorCoding ||
    editor.focusMode ||
    editor.matchingWordHighlight ||
    editor.showWhitespace ||
    editor.showLineEndings
  );
}

const isBlank = (line: string) => line.trim() === '';

/** The lines of the caret's paragraph, inclusive: a blank caret line is a paragraph of its own. */
export function paragraphRange(
  lines: readonly string[],
  cursorLine: number,
): { first: number; last: number } {
  return paragraphAround(lines.length, (i) => lines[i]!, cursorLine);
}

function paragraphAround(
  count: number,
  lineText: (index: number) => string,
  cursorLine: number,
): { first: number; last: number } {
  if (count === 0) return { first: 0, last: -1 };
  const at = Math.min(Math.max(Math.trunc(cursorLine), 0), count - 1);
  if (isBlank(lineText(at))) return { first: at, last: at };
  let first = at;
  while (first > 0 && !isBlank(lineText(first - 1))) first -= 1;
  let last = at;
  while (last < count - 1 && !isBlank(lineText(last + 1))) last += 1;
  return { first, last };
}

// One list per kind, shared by every span of it: a long text has tens of thousands of spans.
const FOCUS_DIM = ['focus-dim'];
const RHYME_HL = ['rhyme-hl'];
const STRESS_PRIMARY = ['stress-primary'];
const MATCH_HL = ['match-hl'];
const WS_DOT = ['ws-dot'];
const WS_TAB = ['ws-tab'];
const WS_EOL = ['ws-eol'];

/** Words are runs of letters and apostrophes; letters outside a-z (as in "café") end a run. */
const isWordCode = (code: number) =>
  (code >= 97 && code <= 122) || (code >= 65 && code <= 90) || code === 39 || code === 0x2019;
const APOSTROPHES = /['\u2019]/g;

/** A word as the stress query knows it: lower-cased, apostrophes removed; "" when nothing is left. */
export const stressKey = (run: string) => run.replace(APOSTROPHES, '').toLowerCase();

const hasPrimaryStress = (pattern: string | undefined) =>
  pattern !== undefined && pattern.split('-').includes('1');

const escapeRegExp = (literal: string) => literal.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * What a whole pass needs beyond one line; built once per text and context, so that one line's marks can be
 * computed alone.
 */
export interface LinePass {
  editor: OverlayPreferences;
  context: OverlayContext;
  /** The focus paragraph, or null when nothing is dimmed. */
  focus: { first: number; last: number } | null;
  match: RegExp | null;
  /** Whether a run of letters as it stands in the text carries a primary stress, by the run: asked once each. */
  stressed: Map<string, boolean>;
}

export function linePass(
  lines: readonly LineInfo[],
  editor: OverlayPreferences,
  context: OverlayContext,
): LinePass {
  const focus =
    editor.focusMode && context.cursorLine !== null && Number.isFinite(context.cursorLine)
      ? paragraphAround(lines.length, (i) => lines[i]!.text, context.cursorLine)
      : null;
  const selected = context.selectedWord ?? '';
  const match =
    editor.matchingWordHighlight && selected.length >= 2
      ? new RegExp(`\\b${escapeRegExp(selected)}\\b`, 'gi')
      : null;
  return { editor, context, focus, match, stressed: new Map() };
}

/** Calls `found` with each run of the line's letters that carries a primary stress, in text order. */
export function stressedRuns(
  pass: LinePass,
  text: string,
  found: (begin: number, end: number) => void,
): void {
  const patterns = pass.context.stressPatterns;
  if (!pass.editor.syllableStressHighlighting || patterns === null || patterns.size === 0) return;
  // Scanned by hand: a match object per word was most of this step's cost.
  for (let i = 0; i < text.length;) {
    if (!isWordCode(text.charCodeAt(i))) {
      i += 1;
      continue;
    }
    const begin = i;
    while (i < text.length && isWordCode(text.charCodeAt(i))) i += 1;
    const run = text.slice(begin, i);
    let primary = pass.stressed.get(run);
    if (primary === undefined) {
      primary = hasPrimaryStress(patterns.get(stressKey(run)));
      pass.stressed.set(run, primary);
    }
    if (primary) found(begin, i);
  }
}

/** Whether the focus dims this line. */
export function isDimmed(pass: LinePass, line: LineInfo): boolean {
  const { focus } = pass;
  return (
    focus !== null && (line.lineIndex < focus.first || line.lineIndex > focus.last) && !isBlank(line.text)
  );
}

/** The rhyme background of the line's end word, or null when it rhymes with nothing. */
export function lineRhymeBackground(pass: LinePass, line: LineInfo): string | null {
  const groups = pass.context.rhymeGroups;
  if (!pass.editor.rhymeHighlighting || groups === null || line.endWord === null) return null;
  const group = groups.get(line.endWord.toLowerCase());
  return group ? rhymeBackground(pass.editor.rhymeHighlightColor, group.color) : null;
}

/**
 * The marks of one line in whole-text offsets, steps 2 to 7 in their order; its line feed (when `withLineFeed`)
 * belongs to it. Section colours are whole sections and come from `sectionDecorations`.
 */
export function lineDecorations(pass: LinePass, line: LineInfo, withLineFeed: boolean): Decoration[] {
  const { editor } = pass;
  const out: Decoration[] = [];
  const from = line.charOffset;
  const text = line.text;
  if (isDimmed(pass, line)) out.push({ start: from, end: from + text.length, classes: FOCUS_DIM });
  const background = lineRhymeBackground(pass, line);
  if (background !== null && line.endWordRange)
    out.push({
      start: line.endWordRange.start,
      end: line.endWordRange.end,
      classes: RHYME_HL,
      style: { background },
    });
  stressedRuns(pass, text, (begin, end) =>
    out.push({ start: from + begin, end: from + end, classes: STRESS_PRIMARY }),
  );
  if (pass.match !== null) {
    pass.match.lastIndex = 0;
    for (const found of text.matchAll(pass.match))
      out.push({
        start: from + found.index,
        end: from + found.index + found[0].length,
        classes: MATCH_HL,
      });
  }
  if (editor.showWhitespace) {
    for (let i = 0; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      if (code === 32) out.push({ start: from + i, end: from + i + 1, classes: WS_DOT, replacement: '·' });
      else if (code === 9)
        out.push({ start: from + i, end: from + i + 1, classes: WS_TAB, replacement: '→' });
    }
  }
  if (editor.showLineEndings && withLineFeed) {
    const at = from + text.length;
    out.push({ start: at, end: at + 1, classes: WS_EOL, replacement: '¶\n' });
  }
  return out;
}

/** One span per section of a known kind, from its header to the end of its last line's text. */
export function sectionDecorations(
  lines: readonly LineInfo[],
  sections: readonly Section[],
  editor: OverlayPreferences,
): Decoration[] {
  if (!editor.sectionColorCoding) return [];
  const out: Decoration[] = [];
  for (const section of sections) {
    const className = sectionClass(section.type);
    const first = lines[section.startLine];
    const last = lines[section.endLine];
    if (className === null || !first || !last) continue;
    const end = last.charOffset + last.text.length;
    if (end > first.charOffset) out.push({ start: first.charOffset, end, classes: [className] });
  }
  return out;
}

/** Every mark of the text, merged into ordered, non-overlapping spans. */
export function buildOverlayDecorations(
  text: string,
  lines: readonly LineInfo[],
  sections: readonly Section[],
  preferences: { editor: OverlayPreferences },
  context: OverlayContext,
): Decoration[] {
  const { editor } = preferences;
  const all = sectionDecorations(lines, sections, editor);
  // Line by line, each line's steps in order: every mark but a section's lies inside one line, so this orders
  // ties at one offset exactly as a pass per step would.
  const pass = linePass(lines, editor, context);
  const end = text.length;
  for (const line of lines) {
    const marks = lineDecorations(pass, line, line.charOffset + line.text.length < end);
    for (const mark of marks) all.push(mark);
  }
  return mergeDecorations(all);
}
