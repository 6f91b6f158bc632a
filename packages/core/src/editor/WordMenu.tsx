// The editor's word menu: right-click or the context-menu key on a word offers "Look up", which floats the word
// look-up below or above the word's line, never over the word; a pick replaces the word.
import {
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type RefObject,
} from 'react';

import { WordLookupPopover } from '../words/WordLookupPopover';
import type { WordPick } from '../words/use-word-lookup';
import { besideLine, getCaretCoordinates, VIEWPORT_MARGIN, type LineBox, type Point } from './caret-geometry';
import { ContextMenu } from './ContextMenu';
import { replaceRange, wordAt, type TextEdit } from './editor-text';

interface WordTarget {
  word: string;
  wordRange: { start: number; end: number };
  /** Where the menu opens: the pointer, or below the caret. */
  position: Point;
  line: LineBox;
}

interface KeyContext {
  event: { key: string; shiftKey: boolean; preventDefault(): void };
  area: HTMLTextAreaElement;
}

const LOOKUP_MAX_WIDTH = 600;
const LOOKUP_MAX_HEIGHT = 400;

function LookupLayer({
  target,
  onPick,
  onClose,
}: {
  target: WordTarget;
  onPick(pick: WordPick): void;
  onClose(): void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<(Point & { maxHeight: number }) | null>(null);
  useLayoutEffect(() => {
    const layer = ref.current;
    if (!layer) return;
    const measure = () => {
      const rect = layer.getBoundingClientRect();
      setPlaced(
        besideLine({
          line: target.line,
          size: { width: rect.width, height: rect.height },
          viewport: { width: window.innerWidth, height: window.innerHeight },
          margin: VIEWPORT_MARGIN,
        }),
      );
    };
    measure();
    window.addEventListener('resize', measure);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(layer);
    return () => {
      window.removeEventListener('resize', measure);
      observer?.disconnect();
    };
  }, [target.line]);
  const at = placed ?? { top: target.line.bottom, left: target.line.left };
  const maxHeight = Math.min(LOOKUP_MAX_HEIGHT, placed?.maxHeight ?? LOOKUP_MAX_HEIGHT);
  return (
    <div
      ref={ref}
      className="word-lookup-layer"
      style={{
        position: 'fixed',
        top: `${at.top}px`,
        left: `${at.left}px`,
        zIndex: 100,
        maxWidth: `${LOOKUP_MAX_WIDTH}px`,
        visibility: placed ? 'visible' : 'hidden',
      }}
    >
      <WordLookupPopover
        word={target.word}
        onSelectResult={onPick}
        onClose={onClose}
        maxHeight={`${maxHeight}px`}
      />
    </div>
  );
}

/** The word menu's key step, right-click handler and layers, over the editor's text area and its edits. */
export function useWordMenu(
  areaRef: RefObject<HTMLTextAreaElement | null>,
  applyEdit: (edit: TextEdit) => void,
) {
  const [menu, setMenu] = useState<WordTarget | null>(null);
  const [lookup, setLookup] = useState<WordTarget | null>(null);

  const openAt = useCallback((area: HTMLTextAreaElement, position: Point): boolean => {
    const found = wordAt(area.value, area.selectionStart);
    if (!found) return false;
    const rect = area.getBoundingClientRect();
    const start = getCaretCoordinates(area, found.start);
    const leading = start.textHeight === undefined ? 0 : Math.max(0, start.height - start.textHeight) / 2;
    const top = rect.top + start.top - leading;
    const line = { top, bottom: top + start.height, left: rect.left + start.left };
    setMenu({ word: found.word, wordRange: { start: found.start, end: found.end }, position, line });
    return true;
  }, []);

  const keyStep = useCallback(
    ({ event, area }: KeyContext): boolean => {
      if (event.key !== 'ContextMenu' && !(event.shiftKey && event.key === 'F10')) return false;
      event.preventDefault();
      const rect = area.getBoundingClientRect();
      const caret = getCaretCoordinates(area, area.selectionStart);
      openAt(area, { top: rect.top + caret.top + caret.height, left: rect.left + caret.left });
      return true;
    },
    [openAt],
  );

  const onContextMenu = useCallback(
    (event: MouseEvent<HTMLTextAreaElement>) => {
      event.preventDefault();
      openAt(event.currentTarget, { top: event.clientY, left: event.clientX });
    },
    [openAt],
  );

  const onPick = useCallback(
    (pick: WordPick) => {
      const area = areaRef.current;
      if (!lookup || !area) return;
      const edit = replaceRange(area.value, lookup.wordRange.start, lookup.wordRange.end, pick.word);
      setMenu(null);
      setLookup(null);
      // The editor puts the caret after the word and focuses the text area once the text is drawn.
      applyEdit(edit);
    },
    [applyEdit, areaRef, lookup],
  );

  const items = useMemo(
    () => (menu ? [{ label: `Look up "${menu.word}"`, onClick: () => setLookup(menu) }] : []),
    [menu],
  );

  const layers = (
    <>
      {menu && <ContextMenu items={items} position={menu.position} onClose={() => setMenu(null)} />}
      {lookup && <LookupLayer target={lookup} onPick={onPick} onClose={() => setLookup(null)} />}
    </>
  );
  const close = useCallback(() => {
    setMenu(null);
    setLookup(null);
  }, []);
  return { keyStep, onContextMenu, layers, close };
}
