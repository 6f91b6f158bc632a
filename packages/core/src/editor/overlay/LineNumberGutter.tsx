// Line numbers, or a section's mark on the line where it starts, level with the text area's lines.
import { memo, useMemo, useRef } from 'react';

import type { Preferences } from '../../prefs';
import { sectionMark, type Section } from '../sections';
import { lineWindow, useViewHeight } from './visible-lines';
import './overlay.css';

export interface LineNumberGutterProps {
  lineCount: number;
  scrollTop: number;
  editor: Pick<Preferences['editor'], 'showStructureLabels'>;
  sections: readonly Section[];
  cursorLine: number | null;
  /**
   * Each line's height as the text area lays it out, while lines wrap: a wrapped line's row is as high as all its
   * rows. Without it every row is one unwrapped line high.
   */
  rowHeights?: readonly number[] | null;
  /** One unwrapped line's height in px (font size x line height). */
  lineBox: number;
  /** In px; the style sheet's width when absent. */
  width?: number;
}

const GutterRow = memo(function GutterRow(props: {
  index: number;
  mark: string | null;
  active: boolean;
  height: number | undefined;
}) {
  const style = props.height === undefined ? undefined : { height: props.height };
  if (props.mark !== null)
    return (
      <div className="gutter-row section-label" title={props.mark} style={style}>
        {props.mark}
      </div>
    );
  return (
    <div className={props.active ? 'gutter-row line-number active' : 'gutter-row line-number'} style={style}>
      {props.index + 1}
    </div>
  );
});

export function LineNumberGutter(props: LineNumberGutterProps) {
  const { lineCount, sections, cursorLine, rowHeights } = props;
  const showMarks = props.editor.showStructureLabels;
  const marks = useMemo(() => {
    const byLine = new Map<number, string>();
    if (showMarks) for (const section of sections) byLine.set(section.startLine, sectionMark(section));
    return byLine;
  }, [sections, showMarks]);
  const element = useRef<HTMLDivElement>(null);
  const view = lineWindow(lineCount, rowHeights, props.lineBox, props.scrollTop, useViewHeight(element));
  const rows = [];
  for (let i = view.first; i < view.end; i += 1)
    rows.push(
      <GutterRow
        key={i}
        index={i}
        mark={marks.get(i) ?? null}
        active={i === cursorLine}
        height={rowHeights?.[i]}
      />,
    );
  return (
    <div
      ref={element}
      className="line-number-gutter"
      aria-hidden="true"
      style={props.width ? { width: props.width } : undefined}
    >
      <div className="gutter-rows" style={{ transform: `translateY(${-props.scrollTop}px)` }}>
        {view.above > 0 && <div style={{ height: view.above }} />}
        {rows}
      </div>
    </div>
  );
}
