// The editor's text drawn a second time, under the transparent text of the text area, with its marks. Each line is
// one block, so that a keystroke redraws the line it changed; the blocks wrap exactly as the text area's lines do.
import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';

import type { Preferences } from '../../prefs';
import { buildLineInfos, type LineInfo, type Section } from '../sections';
import type { RhymeGroups, StressPatterns } from './decorations';
import { OverlayMarks } from './line-marks';
import { isSpan, type OverlaySegment } from './segments';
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
  /** One unwrapped line's height as the text area lays it out; font size x line height when not known. */
  lineBox?: number;
}

/** The sections the line infos point at, in text order. */
export function sectionsOf(lines: readonly LineInfo[]): Section[] {
  const out: Section[] = [];
  for (const line of lines) if (line.isSectionHeader && line.section) out.push(line.section);
  return out;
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
  const element = useRef<HTMLDivElement>(null);
  const viewHeight = useViewHeight(element);
  const { scrollTop, scrollLeft, rowHeights } = props;
  const lineBox = props.lineBox ?? appearance.editorFontSize * appearance.lineHeight;
  const view = lineWindow(lines.length, rowHeights, lineBox, scrollTop, viewHeight);
  const [marks] = useState(() => new OverlayMarks());
  const segments = useMemo(() => {
    marks.update(lines, text.length, editor, { selectedWord, cursorLine, rhymeGroups, stressPatterns });
    return marks.segments(view.first, view.end);
  }, [
    marks,
    lines,
    text.length,
    editor,
    selectedWord,
    cursorLine,
    rhymeGroups,
    stressPatterns,
    view.first,
    view.end,
  ]);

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
  const data = useHighlightData({ lines: props.lineInfos, editor: props.editor });
  return <EditorOverlay {...props} {...data} />;
}
