// The editor's text drawn a second time, under the transparent text of the text area, with its marks. Each line is
// one block, so that a keystroke redraws the line it changed; the blocks wrap exactly as the text area's lines do.
import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';

import type { Preferences } from '../../prefs';
import { buildLineInfos, type LineInfo, type Section } from '../sections';
import { sectionClass } from './colours';
import {
  isDimmed,
  lineDecorations,
  linePass,
  lineRhymeBackground,
  type Decoration,
  type LinePass,
  type RhymeGroups,
  type StressPatterns,
} from './decorations';
import { mergeDecorations } from './merge';
import { isSpan, segmentsBetween, type OverlaySegment } from './segments';
import { useHighlightData } from './use-highlight-data';
import { lineWindow, useViewHeight } from './visible-lines';
import './overlay.css';

const PADDING = 24;

export interface EditorOverlayProps {
  text: string;
  scrollTop: number;
  scrollLeft: number;
  editor: Preferences['editor'];
  appearance: Pick<Preferences['appearance'], 'editorFontSize' | 'lineHeight'>;
  selectedWord: string | null;
  cursorLine: number | null;
  cssVars: CSSProperties;
  /** 0, or the gutter's width while it is shown. */
  gutterWidth: number;
  /** The text area's vertical scroll bar; 0 when it shows none. */
  scrollbarWidth: number;
  rhymeGroups: RhymeGroups | null;
  stressPatterns: StressPatterns | null;
  /** The text's line infos when the caller has them already. */
  lineInfos?: readonly LineInfo[];
  /** Each line's height as the text area lays it out, while lines wrap. */
  rowHeights?: readonly number[] | null;
}

/** The sections the line infos point at, in text order. */
export function sectionsOf(lines: readonly LineInfo[]): Section[] {
  const out: Section[] = [];
  for (const line of lines) if (line.isSectionHeader && line.section) out.push(line.section);
  return out;
}

/** One line's segments, in offsets of the line itself, its line feed included when it has one. */
function lineSegments(pass: LinePass, line: LineInfo, sectionName: string | null, withLineFeed: boolean) {
  const shift = line.charOffset;
  const local: LineInfo = {
    ...line,
    charOffset: 0,
    endWordRange: line.endWordRange
      ? { start: line.endWordRange.start - shift, end: line.endWordRange.end - shift }
      : null,
  };
  const marks: Decoration[] = [];
  // A section's span, cut to this line: the line feeds between its lines draw nothing.
  if (sectionName !== null && line.text.length > 0)
    marks.push({ start: 0, end: line.text.length, classes: [sectionName] });
  for (const mark of lineDecorations(pass, local, withLineFeed)) marks.push(mark);
  const text = withLineFeed ? `${line.text}\n` : line.text;
  if (marks.length === 0) return [{ text: line.text }];
  return segmentsBetween(text, mergeDecorations(marks), 0, text.length);
}

const markerOf = (replacement: string) => replacement.replace(/\n$/, '');

/** The text a segment draws in its line's block: the line feed is the block's own end. */
const drawnText = (segment: OverlaySegment) => (segment.text === '\n' ? '' : segment.text);

const OverlayLine = memo(function OverlayLine({ segments }: { segments: readonly OverlaySegment[] }) {
  const empty = segments.every((segment) => drawnText(segment) === '');
  return (
    <div className="overlay-line">
      {segments.map((segment, i) =>
        isSpan(segment) ? (
          <span
            key={i}
            className={segment.className}
            style={segment.style}
            data-marker={segment.replacement === undefined ? undefined : markerOf(segment.replacement)}
          >
            {drawnText(segment)}
          </span>
        ) : (
          segment.text
        ),
      )}
      {empty && <br />}
    </div>
  );
});

/**
 * Keeps each line's segments under a key of everything they depend on, so that lines a change did not touch keep
 * the very same arrays and their blocks are not drawn again.
 */
class LineSegmentCache {
  private pass: LinePass | null = null;
  private byKey = new Map<string, readonly OverlaySegment[]>();

  segments(
    lines: readonly LineInfo[],
    pass: LinePass,
    textLength: number,
    first: number,
    end: number,
  ): (readonly OverlaySegment[])[] {
    const previous = this.pass;
    const reuse =
      previous !== null &&
      previous.editor === pass.editor &&
      previous.context.selectedWord === pass.context.selectedWord &&
      previous.context.stressPatterns === pass.context.stressPatterns;
    const old = reuse ? this.byKey : new Map<string, readonly OverlaySegment[]>();
    const next = new Map<string, readonly OverlaySegment[]>();
    const colour = pass.editor.sectionColorCoding;
    const result = lines.slice(first, end).map((line) => {
      const name = colour && line.section ? sectionClass(line.section.type) : null;
      const withLineFeed = line.charOffset + line.text.length < textLength;
      const key = `${name ?? ''}\u0000${isDimmed(pass, line) ? 1 : 0}\u0000${lineRhymeBackground(pass, line) ?? ''}\u0000${withLineFeed ? 1 : 0}\u0000${line.text}`;
      const segments = next.get(key) ?? old.get(key) ?? lineSegments(pass, line, name, withLineFeed);
      next.set(key, segments);
      return segments;
    });
    this.pass = pass;
    this.byKey = next;
    return result;
  }
}

export function EditorOverlay(props: EditorOverlayProps) {
  const { text, editor, appearance, selectedWord, cursorLine, rhymeGroups, stressPatterns } = props;
  const {
    defaultVerseLabel,
    defaultChorusLabel,
    defaultBridgeLabel,
    defaultPreChorusLabel,
    defaultOutroLabel,
  } = editor;
  const given = props.lineInfos;
  const lines = useMemo(
    () =>
      given ??
      buildLineInfos(text, {
        defaultVerseLabel,
        defaultChorusLabel,
        defaultBridgeLabel,
        defaultPreChorusLabel,
        defaultOutroLabel,
      }),
    [
      given,
      text,
      defaultVerseLabel,
      defaultChorusLabel,
      defaultBridgeLabel,
      defaultPreChorusLabel,
      defaultOutroLabel,
    ],
  );
  const pass = useMemo(
    () => linePass(lines, editor, { selectedWord, cursorLine, rhymeGroups, stressPatterns }),
    [lines, editor, selectedWord, cursorLine, rhymeGroups, stressPatterns],
  );
  const element = useRef<HTMLDivElement>(null);
  const viewHeight = useViewHeight(element);
  const { scrollTop, scrollLeft, rowHeights } = props;
  const lineBox = appearance.editorFontSize * appearance.lineHeight;
  const view = lineWindow(lines.length, rowHeights, lineBox, scrollTop, viewHeight);
  const [cache] = useState(() => new LineSegmentCache());
  const segments = useMemo(
    () => cache.segments(lines, pass, text.length, view.first, view.end),
    [cache, lines, pass, text.length, view.first, view.end],
  );

  // Only when the text area scrolled: setting an offset makes the browser lay the page out at once, which on
  // every keystroke would cost a whole layout of its own.
  useLayoutEffect(() => {
    const overlay = element.current;
    if (!overlay) return;
    overlay.scrollTop = scrollTop;
    overlay.scrollLeft = scrollLeft;
  }, [scrollTop, scrollLeft]);

  const style: CSSProperties = {
    ...props.cssVars,
    paddingTop: PADDING,
    paddingLeft: PADDING + props.gutterWidth,
    paddingRight: PADDING + props.scrollbarWidth,
    paddingBottom: PADDING + lineBox,
    whiteSpace: editor.wordWrap ? 'pre-wrap' : 'pre',
    tabSize: editor.tabWidth,
  };
  return (
    <div ref={element} className="editor-overlay" aria-hidden="true" style={style}>
      {view.above > 0 && <div className="overlay-spacer" style={{ height: view.above }} />}
      {segments.map((line, i) => (
        <OverlayLine key={view.first + i} segments={line} />
      ))}
      {view.below > 0 && <div className="overlay-spacer" style={{ height: view.below }} />}
    </div>
  );
}

/** The overlay with the marks the service answers for; mounted only while one of them is on. */
export function ServiceMarkedOverlay(
  props: Omit<EditorOverlayProps, 'rhymeGroups' | 'stressPatterns' | 'lineInfos'> & {
    lineInfos: readonly LineInfo[];
  },
) {
  const data = useHighlightData({ text: props.text, lines: props.lineInfos, editor: props.editor });
  return <EditorOverlay {...props} {...data} />;
}
