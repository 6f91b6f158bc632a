// Song structure in the lyrics: header lines such as "[Verse 2]", the sections they open, the per-line model the
// overlay draws from, and the numbering of new headers. Pure text logic; lines are the pieces between "\n".
import type { Preferences } from '../prefs';

/** A line that is only "[label]", blanks allowed around it. */
export const SECTION_HEADER_PATTERN = /^\s*\[([^\]]+)\]\s*$/;

export type SectionType = 'verse' | 'chorus' | 'pre-chorus' | 'bridge' | 'outro' | 'unknown';

export interface SectionLabels {
  verse: string;
  chorus: string;
  bridge: string;
  preChorus: string;
  outro: string;
}

/** The label words as the completion and insertion callers hold them. */
export interface SectionLabelWords {
  verseLabel: string;
  chorusLabel: string;
  bridgeLabel: string;
  preChorusLabel: string;
  outroLabel: string;
}

export type EditorLabelPreferences = Pick<
  Preferences['editor'],
  | 'defaultVerseLabel'
  | 'defaultChorusLabel'
  | 'defaultBridgeLabel'
  | 'defaultPreChorusLabel'
  | 'defaultOutroLabel'
>;

export const DEFAULT_SECTION_LABELS: Readonly<SectionLabelWords> = {
  verseLabel: 'Verse',
  chorusLabel: 'Chorus',
  bridgeLabel: 'Bridge',
  preChorusLabel: 'Pre-Chorus',
  outroLabel: 'Outro',
};

export interface Section {
  type: SectionType;
  /** The header line trimmed, brackets included. */
  label: string;
  startLine: number;
  /** Inclusive. */
  endLine: number;
}

export interface EndWord {
  /** Apostrophes removed. */
  word: string;
  /** Whole-text offsets; the range covers the apostrophes. */
  start: number;
  end: number;
}

export interface LineInfo {
  lineIndex: number;
  text: string;
  charOffset: number;
  section: Section | null;
  isSectionHeader: boolean;
  endWord: string | null;
  endWordRange: { start: number; end: number } | null;
}

export interface SectionLabelContext {
  bracketStart: number;
  filterText: string;
}

function toSectionLabels(source: SectionLabels | EditorLabelPreferences): SectionLabels {
  if ('defaultVerseLabel' in source) {
    return {
      verse: source.defaultVerseLabel,
      chorus: source.defaultChorusLabel,
      bridge: source.defaultBridgeLabel,
      preChorus: source.defaultPreChorusLabel,
      outro: source.defaultOutroLabel,
    };
  }
  return source;
}

/**
 * A configured word the user can be held to: a blank one would be a prefix of every header, and one with "]" or a
 * line break would make a header that is no header.
 */
function isUsableLabel(word: string): boolean {
  return word.trim() !== '' && !word.includes(']') && !word.includes('\n');
}

const FIXED_PATTERNS: readonly (readonly [RegExp, SectionType])[] = [
  [/^pre[- ]?chorus/, 'pre-chorus'],
  [/^verse/, 'verse'],
  [/^chorus/, 'chorus'],
  [/^bridge/, 'bridge'],
  [/^outro/, 'outro'],
  [/^intro/, 'verse'],
];

export function classifySectionLabel(
  labelText: string,
  labels: SectionLabels | EditorLabelPreferences,
): SectionType {
  const text = labelText.trim().toLowerCase();
  const configured = toSectionLabels(labels);
  // Pre-chorus first, so its word wins over a chorus word it contains.
  const byConfig: readonly (readonly [string, SectionType])[] = [
    [configured.preChorus, 'pre-chorus'],
    [configured.verse, 'verse'],
    [configured.chorus, 'chorus'],
    [configured.bridge, 'bridge'],
    [configured.outro, 'outro'],
  ];
  for (const [word, type] of byConfig) {
    if (isUsableLabel(word) && text.startsWith(word.toLowerCase())) return type;
  }
  for (const [pattern, type] of FIXED_PATTERNS) if (pattern.test(text)) return type;
  return 'unknown';
}

export function findSections(text: string, labels: SectionLabels | EditorLabelPreferences): Section[] {
  const lines = text.split('\n');
  const sections: Section[] = [];
  lines.forEach((line, index) => {
    const header = SECTION_HEADER_PATTERN.exec(line);
    if (!header) return;
    const open = sections.at(-1);
    if (open) open.endLine = index - 1;
    sections.push({
      type: classifySectionLabel(header[1] ?? '', labels),
      label: line.trim(),
      startLine: index,
      endLine: index,
    });
  });
  const last = sections.at(-1);
  if (last) last.endLine = lines.length - 1;
  return sections;
}

const isWordCode = (code: number) =>
  (code >= 97 && code <= 122) || (code >= 65 && code <= 90) || code === 39 || code === 0x2019;
const APOSTROPHES = /['\u2019]/g;

/** The line's last word; "’" counts as an apostrophe, so "don’t" ends in "dont", not "t". */
export function lineEndWord(line: string, lineOffset: number): EndWord | null {
  // Scanned from the end: a pattern with a look-ahead to the line's end is quadratic on one long run of letters.
  let end = line.length;
  while (end > 0 && !isWordCode(line.charCodeAt(end - 1))) end -= 1;
  let begin = end;
  while (begin > 0 && isWordCode(line.charCodeAt(begin - 1))) begin -= 1;
  const word = line.slice(begin, end).replace(APOSTROPHES, '');
  if (word === '') return null;
  return { word, start: lineOffset + begin, end: lineOffset + end };
}

export function buildLineInfos(text: string, preferences: SectionLabels | EditorLabelPreferences): LineInfo[] {
  const sections = findSections(text, preferences);
  let next = 0;
  let offset = 0;
  return text.split('\n').map((line, lineIndex) => {
    while (next < sections.length && (sections[next]?.endLine ?? 0) < lineIndex) next += 1;
    const candidate = sections[next];
    const section = candidate && candidate.startLine <= lineIndex ? candidate : null;
    const isSectionHeader = section?.startLine === lineIndex;
    const end = isSectionHeader ? null : lineEndWord(line, offset);
    const info: LineInfo = {
      lineIndex,
      text: line,
      charOffset: offset,
      section,
      isSectionHeader,
      endWord: end?.word ?? null,
      endWordRange: end ? { start: end.start, end: end.end } : null,
    };
    offset += line.length + 1;
    return info;
  });
}

// lastIndexOf reads a negative start as 0, which would see a "\n" at the caret itself.
const lineStartOf = (text: string, position: number) =>
  position === 0 ? 0 : text.lastIndexOf('\n', position - 1) + 1;

const OPEN_HEADER = /^\s*\[([^\]]*)$/;

/** While a header is being typed: where its "[" is and what follows it up to the caret. */
export function sectionLabelContext(text: string, caret: number): SectionLabelContext | null {
  if (!Number.isInteger(caret) || caret < 0 || caret > text.length) return null;
  const lineStart = lineStartOf(text, caret);
  const typed = OPEN_HEADER.exec(text.slice(lineStart, caret));
  if (!typed) return null;
  const filterText = typed[1] ?? '';
  return { bracketStart: caret - filterText.length - 1, filterText };
}

const escapeRegExp = (literal: string) => literal.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export function highestSectionNumber(text: string, labelWord: string): number {
  const header = new RegExp(`^\\s*\\[${escapeRegExp(labelWord)}(?:\\s+(\\d+))?\\]\\s*$`, 'i');
  let highest = 0;
  for (const line of text.split('\n')) {
    const match = header.exec(line);
    if (match) highest = Math.max(highest, match[1] === undefined ? 1 : Number(match[1]));
  }
  return highest;
}

/** The first section of a kind carries no number; after "[Verse]" or "[Verse 1]" comes "[Verse 2]". */
export function nextSectionLabel(text: string, labelWord: string): string {
  const highest = highestSectionNumber(text, labelWord);
  return highest === 0 ? `[${labelWord}]` : `[${labelWord} ${highest + 1}]`;
}

/** In the order completion offers them and renumbering tries them. */
function orderedWords(labels: SectionLabelWords): string[] {
  return [labels.verseLabel, labels.chorusLabel, labels.preChorusLabel, labels.bridgeLabel, labels.outroLabel].filter(
    isUsableLabel,
  );
}

export function sectionLabelSuggestions(
  text: string,
  caret: number,
  labels: SectionLabelWords,
): { label: string }[] {
  const context = sectionLabelContext(text, caret);
  if (!context) return [];
  // The header being typed is not counted, even when a "]" already follows the caret.
  const lineStart = lineStartOf(text, caret);
  const lineEnd = text.indexOf('\n', caret);
  const others = text.slice(0, lineStart) + (lineEnd === -1 ? '' : text.slice(lineEnd));
  const filter = context.filterText.toLowerCase();
  return orderedWords(labels)
    .filter((word) => filter === '' || word.toLowerCase().startsWith(filter))
    .map((word) => ({ label: nextSectionLabel(others, word) }));
}

/** Headers of inserted text continue the numbering of the lyrics they join, and of each other. */
export function renumberSectionLabels(
  existing: string,
  inserted: string,
  labels: SectionLabelWords = DEFAULT_SECTION_LABELS,
): string {
  const words = orderedWords(labels);
  let running = existing;
  return inserted
    .split('\n')
    .map((line) => {
      const header = SECTION_HEADER_PATTERN.exec(line);
      if (!header) return line;
      const labelText = (header[1] ?? '').trim().toLowerCase();
      const word = words.find((candidate) => labelText.startsWith(candidate.toLowerCase()));
      if (word === undefined) return line;
      const renumbered = nextSectionLabel(running, word);
      running += `\n${renumbered}`;
      return renumbered;
    })
    .join('\n');
}

const SECTION_LETTERS: Readonly<Record<SectionType, string>> = {
  verse: 'V',
  chorus: 'C',
  bridge: 'B',
  'pre-chorus': 'PC',
  outro: 'O',
  unknown: '?',
};

/** The gutter's mark: "[Verse 2]" gives "V2", "[Chorus]" "C", "[Hook 3]" "?3". */
export function sectionMark(section: Section): string {
  return SECTION_LETTERS[section.type] + (/\d+/.exec(section.label)?.[0] ?? '');
}
