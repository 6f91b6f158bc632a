// Each line's marks kept from one change to the next with what they were built from, so that a keystroke builds
// the marks of the lines it touched, and every other line keeps its very segments and its block is not redrawn.
import type { LineInfo } from '../sections';
import { sectionClass } from './colours';
import {
  isDimmed,
  lineDecorations,
  linePass,
  lineRhymeBackground,
  type Decoration,
  type LinePass,
  type OverlayContext,
  type OverlayPreferences,
  type RhymeGroups,
  stressedRuns,
  type StressPatterns,
} from './decorations';
import { MergedClassLists, mergeDecorations } from './merge';
import { isSpan, SegmentCache, segmentsBetween, type OverlaySegment } from './segments';

interface LineMarks {
  // What the marks were built from, beyond what the whole pass shares.
  text: string;
  isSectionHeader: boolean;
  sectionName: string | null;
  dimmed: boolean;
  rhyme: string | null;
  withLineFeed: boolean;
  /** The answer `rhyme` was found in. */
  rhymeGroups: RhymeGroups | null;
  /** Where the stressed words are, and the answer that says so. */
  stress: string;
  stressPatterns: StressPatterns | null;
  blank: boolean;
  /** What the line's block draws; a section's span stops at the line's text. */
  segments: readonly OverlaySegment[];
}

/** A line's segments back as marks in whole-text offsets. */
function marksOf(segments: readonly OverlaySegment[], from: number): Decoration[] {
  const out: Decoration[] = [];
  let at = from;
  for (const segment of segments) {
    const end = at + segment.text.length;
    if (isSpan(segment)) {
      const mark: Decoration = { start: at, end, classes: segment.className.split(' ') };
      if (segment.style) mark.style = segment.style;
      if (segment.replacement !== undefined) mark.replacement = segment.replacement;
      out.push(mark);
    }
    at = end;
  }
  return out;
}

/** A segment that carries the section's colour and nothing else. */
const sectionOnly = (mark: Decoration | undefined, name: string): mark is Decoration =>
  mark !== undefined &&
  mark.replacement === undefined &&
  mark.style === undefined &&
  mark.classes.length === 1 &&
  mark.classes[0] === name;

/** The line's stressed words as one text of their places. */
function stressOf(pass: LinePass, text: string): string {
  let places = '';
  stressedRuns(pass, text, (begin, end) => {
    places += `${begin}-${end},`;
  });
  return places;
}

export class OverlayMarks {
  private pass: LinePass | null = null;
  private lines: readonly LineInfo[] = [];
  private textLength = 0;
  private entries: (LineMarks | undefined)[] = [];
  /** One class list per section kind, shared by all its spans. */
  private readonly sectionClasses = new Map<string, string[]>();
  private readonly segmentCache = new SegmentCache();
  private readonly classLists = new MergedClassLists();

  /**
   * Takes the text's new lines. Kept marks follow their lines across lines inserted or removed before them; the
   * whole pass's own inputs (the preferences, the selected word) changing drops them all.
   */
  update(
    lines: readonly LineInfo[],
    textLength: number,
    editor: OverlayPreferences,
    context: OverlayContext,
  ): void {
    const previous = this.pass;
    if (
      previous !== null &&
      lines === this.lines &&
      textLength === this.textLength &&
      previous.editor === editor &&
      previous.context.selectedWord === context.selectedWord &&
      previous.context.cursorLine === context.cursorLine &&
      previous.context.rhymeGroups === context.rhymeGroups &&
      previous.context.stressPatterns === context.stressPatterns
    )
      return;
    // A new stress answer is checked line by line: it usually adds a word or two to what the lines show.
    const keep =
      previous !== null &&
      previous.editor === editor &&
      previous.context.selectedWord === context.selectedWord;
    if (!keep) this.entries = [];
    else if (lines !== this.lines) this.entries = this.follow(lines);
    this.pass = linePass(lines, editor, context);
    this.lines = lines;
    this.textLength = textLength;
  }

  /** The segments of lines [first, end), each line's in its own offsets. */
  segments(first: number, end: number): (readonly OverlaySegment[])[] {
    const out: (readonly OverlaySegment[])[] = [];
    for (let i = Math.max(0, first); i < Math.min(end, this.lines.length); i += 1)
      out.push(this.entry(i).segments);
    return out;
  }

  /** Every mark of the text in whole-text offsets, merged into ordered, non-overlapping spans, as drawn. */
  decorations(): Decoration[] {
    const out: Decoration[] = [];
    for (let i = 0; i < this.lines.length; i += 1) {
      const line = this.lines[i]!;
      const entry = this.entry(i);
      const from = line.charOffset;
      const name = entry.sectionName;
      const marks = marksOf(entry.segments, from);
      for (let k = 0; k < marks.length; k += 1) {
        const mark = marks[k]!;
        const last = out.at(-1);
        // A section's colour across a line start is one span, as nothing else begins or ends there.
        if (
          k === 0 &&
          name !== null &&
          sectionOnly(last, name) &&
          last.end === from &&
          sectionOnly(mark, name)
        )
          out[out.length - 1] = { start: last.start, end: mark.end, classes: last.classes };
        else out.push(mark);
      }
      // The line feed inside a section is coloured too, unless its marker takes it.
      const end = from + line.text.length;
      const continues = name !== null && entry.withLineFeed && line.section!.endLine > line.lineIndex;
      const last = out.at(-1);
      if (!continues || (last?.replacement !== undefined && last.start === end)) continue;
      if (sectionOnly(last, name) && last.end === end)
        out[out.length - 1] = { start: last.start, end: end + 1, classes: last.classes };
      else out.push({ start: end, end: end + 1, classes: this.classesOf(name) });
    }
    return out;
  }

  /** The kept marks of the old lines, moved to where those lines are now. */
  private follow(lines: readonly LineInfo[]): (LineMarks | undefined)[] {
    const old = this.lines;
    const entries = this.entries;
    let head = 0;
    while (head < old.length && head < lines.length && old[head]!.text === lines[head]!.text) head += 1;
    let tail = 0;
    while (
      tail < old.length - head &&
      tail < lines.length - head &&
      old[old.length - 1 - tail]!.text === lines[lines.length - 1 - tail]!.text
    )
      tail += 1;
    const next: (LineMarks | undefined)[] = new Array<LineMarks | undefined>(lines.length);
    for (let i = 0; i < head; i += 1) next[i] = entries[i];
    for (let k = 1; k <= tail; k += 1) next[lines.length - k] = entries[old.length - k];
    return next;
  }

  private classesOf(name: string): string[] {
    let classes = this.sectionClasses.get(name);
    if (classes === undefined) {
      classes = [name];
      this.sectionClasses.set(name, classes);
    }
    return classes;
  }

  /** The line's marks, kept when nothing they were built from changed. */
  private entry(index: number): LineMarks {
    const pass = this.pass!;
    const line = this.lines[index]!;
    const sectionName =
      pass.editor.sectionColorCoding && line.section ? sectionClass(line.section.type) : null;
    const withLineFeed = line.charOffset + line.text.length < this.textLength;
    const groups = pass.context.rhymeGroups;
    const kept = this.entries[index];
    const same =
      kept !== undefined && kept.text === line.text && kept.isSectionHeader === line.isSectionHeader;
    // What depends on the text alone is taken from the kept marks: this runs for every line asked for.
    const focus = pass.focus;
    const dimmed = same
      ? focus !== null && !kept.blank && (line.lineIndex < focus.first || line.lineIndex > focus.last)
      : isDimmed(pass, line);
    const rhyme = same && kept.rhymeGroups === groups ? kept.rhyme : lineRhymeBackground(pass, line);
    const patterns = pass.context.stressPatterns;
    const stress = same && kept.stressPatterns === patterns ? kept.stress : stressOf(pass, line.text);
    if (
      same &&
      kept.sectionName === sectionName &&
      kept.dimmed === dimmed &&
      kept.rhyme === rhyme &&
      kept.withLineFeed === withLineFeed &&
      kept.stress === stress
    ) {
      if (kept.rhymeGroups !== groups || kept.stressPatterns !== patterns)
        this.entries[index] = { ...kept, rhymeGroups: groups, stressPatterns: patterns };
      return this.entries[index]!;
    }
    const marks = this.lineMarks(pass, line, sectionName, withLineFeed);
    const text = withLineFeed ? `${line.text}\n` : line.text;
    const entry: LineMarks = {
      text: line.text,
      isSectionHeader: line.isSectionHeader,
      sectionName,
      dimmed,
      rhyme,
      withLineFeed,
      rhymeGroups: groups,
      stress,
      stressPatterns: patterns,
      blank: line.text.trim() === '',
      segments:
        marks.length === 0
          ? [{ text: line.text }]
          : segmentsBetween(text, marks, 0, text.length, this.segmentCache),
    };
    this.entries[index] = entry;
    return entry;
  }

  private lineMarks(
    pass: LinePass,
    line: LineInfo,
    sectionName: string | null,
    withLineFeed: boolean,
  ): Decoration[] {
    const shift = line.charOffset;
    const local: LineInfo = {
      ...line,
      charOffset: 0,
      endWordRange: line.endWordRange
        ? { start: line.endWordRange.start - shift, end: line.endWordRange.end - shift }
        : null,
    };
    const marks = lineDecorations(pass, local, withLineFeed);
    if (sectionName === null || line.text.length === 0) return mergeDecorations(marks, this.classLists);
    // A section's span, cut to this line: the line feeds between its lines draw nothing.
    marks.unshift({ start: 0, end: line.text.length, classes: this.classesOf(sectionName) });
    return mergeDecorations(marks, this.classLists);
  }
}
