// The layers around the text area that read its text line by line: the mark overlay under it and the line-number
// gutter beside it. With marks on, the text area's own text is transparent and the overlay draws it, so the overlay
// follows every keystroke in its own render (a key drawn a frame late is a key that feels late) and the gutter with
// it; without the overlay the gutter is drawn from the text the editor last had time for (the caller's deferred
// copy), so a keystroke renders the text area alone. Both share one per-line model of the text they draw.
import { memo, useMemo, useState, type CSSProperties, type RefObject, type UIEvent } from 'react';

import type { Preferences } from '../prefs';
import { gutterWidth } from './current-line';
import { needsOverlay } from './overlay/decorations';
import {
  EditorOverlay,
  ServiceMarkedOverlay,
  sectionsOf,
  type EditorOverlayProps,
} from './overlay/EditorOverlay';
import { LineNumberGutter } from './overlay/LineNumberGutter';
import { useTextLayout } from './overlay/use-text-layout';
import { buildLineInfos } from './sections';

/** The overlay with only the marks the text itself gives. */
const LocalOverlay = memo(function LocalOverlay(
  props: Omit<EditorOverlayProps, 'rhymeGroups' | 'stressPatterns'>,
) {
  return <EditorOverlay {...props} rhymeGroups={null} stressPatterns={null} />;
});
const MarkedOverlay = memo(ServiceMarkedOverlay);
const Gutter = memo(LineNumberGutter);

interface DrawnText {
  text: string;
  caretLine: number | null;
  selectedWord: string | null;
}

export interface EditorMarksOptions {
  areaRef: RefObject<HTMLTextAreaElement | null>;
  /** The text area's text as it is now, with its caret line and selected word: measured, and drawn by the overlay. */
  live: DrawnText;
  /** The deferred copy of the same: what the gutter draws when there is no overlay. */
  shown: DrawnText;
  editor: Preferences['editor'];
  appearance: Preferences['appearance'];
  cssVars: CSSProperties;
}

export interface EditorMarks {
  overlayOn: boolean;
  gutterOn: boolean;
  /** The gutter's width; 0 without it. */
  gutterPx: number;
  /** Changes whenever the text area's layout styles may have: its style is read again then, not on a keystroke. */
  layoutKey: string;
  onScroll: (event: UIEvent<HTMLTextAreaElement>) => void;
  gutter: React.ReactNode;
  overlay: React.ReactNode;
}

export function useEditorMarks({
  areaRef,
  live,
  shown: deferred,
  editor,
  appearance,
  cssVars,
}: EditorMarksOptions): EditorMarks {
  const [scroll, setScroll] = useState({ top: 0, left: 0 });
  const overlayOn = needsOverlay(editor);
  const gutterOn = editor.showLineNumbers;
  const shown = overlayOn ? live : deferred;
  const lineInfos = useMemo(
    () => (overlayOn || gutterOn ? buildLineInfos(shown.text, editor) : null),
    [overlayOn, gutterOn, shown.text, editor],
  );
  const sections = useMemo(() => (lineInfos ? sectionsOf(lineInfos) : []), [lineInfos]);
  const gutterPx = gutterOn ? gutterWidth(appearance.editorFontSize) : 0;
  // The text area's typography, wrapping and padding all come from these: its style is read again only on a change.
  const layoutKey = useMemo(() => `${JSON.stringify(cssVars)}|${gutterPx}`, [cssVars, gutterPx]);
  const layout = useTextLayout(areaRef, {
    text: live.text,
    measureRows: editor.wordWrap,
    active: overlayOn || gutterOn,
    font: layoutKey,
  });
  const onScroll = (event: UIEvent<HTMLTextAreaElement>) => {
    const { scrollTop: top, scrollLeft: left } = event.currentTarget;
    setScroll((previous) => (previous.top === top && previous.left === left ? previous : { top, left }));
  };
  // The rhyme and stress marks come from the service; the others need nothing but the text.
  const Overlay =
    editor.rhymeHighlighting || editor.syllableStressHighlighting ? MarkedOverlay : LocalOverlay;

  const lineBox = layout.lineBox ?? appearance.editorFontSize * appearance.lineHeight;
  const gutter = gutterOn && lineInfos && (
    <Gutter
      lineCount={lineInfos.length}
      scrollTop={scroll.top}
      editor={editor}
      sections={sections}
      cursorLine={shown.caretLine}
      rowHeights={layout.rowHeights}
      lineBox={lineBox}
      width={gutterPx}
    />
  );
  const overlay = overlayOn && lineInfos && (
    <Overlay
      text={shown.text}
      lineInfos={lineInfos}
      scrollTop={scroll.top}
      scrollLeft={scroll.left}
      editor={editor}
      appearance={appearance}
      selectedWord={shown.selectedWord}
      cursorLine={shown.caretLine}
      cssVars={cssVars}
      gutterWidth={gutterPx}
      scrollbarWidth={layout.scrollbarWidth}
      rowHeights={layout.rowHeights}
      lineBox={lineBox}
    />
  );
  return { overlayOn, gutterOn, gutterPx, layoutKey, onScroll, gutter, overlay };
}
