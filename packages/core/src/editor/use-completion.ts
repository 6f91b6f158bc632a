// Word completion in the editor: section headers after a "[" at a line start (at once, from the text), otherwise
// dictionary words for the letters before the caret, asked 300 ms after the last change. Only the latest request's
// answer is shown, and only while the caret still ends the word.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

import { parseProcedureResult } from '../api';
import { dropdownPosition, getCaretCoordinates, type Point } from './caret-geometry';
import { completionWordAt, MAX_PREFIX } from './completion';
import { replaceRange, type TextEdit, type WordRange } from './editor-text';
import { sectionLabelContext, sectionLabelSuggestions, type SectionLabelWords } from './sections';
import type { ServiceUtils } from './use-service-utils';

export type CompletionMode = 'word' | 'section';

export const COMPLETION_DELAY_MS = 300;
export const COMPLETION_LIMIT = 8;

interface ListState {
  items: readonly string[];
  selectedIndex: number;
  position: Point;
  mode: CompletionMode;
}

const CLOSED: ListState = { items: [], selectedIndex: 0, position: { top: 0, left: 0 }, mode: 'word' };

export interface KeyInput {
  key: string;
  preventDefault(): void;
}

export interface Completion {
  list: ListState;
  /** Reads the text area's value and caret and opens, asks for or closes the list. */
  check(): void;
  /** The same, for a selection change: skipped while a list is open and for the caret an accept just placed. */
  checkAfterSelect(): void;
  accept(item: string): void;
  close(): void;
  isOpen(): boolean;
  /** The editor's key step while the list is open; true when it handled the key. */
  keyStep(event: KeyInput): boolean;
}

export function useCompletion({
  areaRef,
  labels,
  utils,
  applyEdit,
}: {
  areaRef: RefObject<HTMLTextAreaElement | null>;
  labels: SectionLabelWords;
  utils: ServiceUtils | null;
  applyEdit(edit: TextEdit): void;
}): Completion {
  const [list, setList] = useState<ListState>(CLOSED);
  // The list as last set, for the key handling and the checks of the same event.
  const listRef = useRef<ListState>(CLOSED);
  const range = useRef<WordRange | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const requestNumber = useRef(0);
  const accepted = useRef<{ text: string; caret: number } | null>(null);
  const latest = useRef({ labels, utils, applyEdit });
  useLayoutEffect(() => {
    latest.current = { labels, utils, applyEdit };
  });

  const show = useCallback((next: ListState) => {
    listRef.current = next;
    setList(next);
  }, []);
  const closeList = useCallback(() => {
    range.current = null;
    if (listRef.current === CLOSED) return;
    listRef.current = CLOSED;
    setList(CLOSED);
  }, []);
  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const check = useCallback(() => {
    accepted.current = null;
    const area = areaRef.current;
    if (!area) {
      cancelTimer();
      requestNumber.current += 1;
      closeList();
      return;
    }
    const text = area.value;
    const caret = area.selectionStart;
    const header = sectionLabelContext(text, caret);
    if (header) {
      const suggestions = sectionLabelSuggestions(text, caret, latest.current.labels);
      if (suggestions.length > 0) {
        // A word answer still on its way must not replace the headers.
        cancelTimer();
        requestNumber.current += 1;
        range.current = { word: header.filterText, start: header.bracketStart, end: caret };
        show({
          items: suggestions.map((s) => s.label),
          selectedIndex: 0,
          position: dropdownPosition(
            getCaretCoordinates(area, header.bracketStart),
            suggestions.length,
            area.parentElement,
          ),
          mode: 'section',
        });
        return;
      }
    }
    const word = completionWordAt(text, caret);
    cancelTimer();
    const service = latest.current.utils;
    if (word && word.word.length >= 2 && word.word.length <= MAX_PREFIX && service) {
      const number = (requestNumber.current += 1);
      timer.current = setTimeout(() => {
        timer.current = null;
        service.rhyme.autocompleteWordsByPrefix
          .fetch({ prefix: word.word, limit: COMPLETION_LIMIT })
          .then((answer) => {
            if (number !== requestNumber.current) return;
            const words = parseProcedureResult('rhyme.autocompleteWordsByPrefix', answer);
            const now = areaRef.current;
            if (
              !now ||
              now.selectionStart !== word.end ||
              now.selectionEnd !== word.end ||
              words.length === 0
            ) {
              closeList();
              return;
            }
            range.current = word;
            show({
              items: words,
              selectedIndex: 0,
              position: dropdownPosition(
                getCaretCoordinates(now, word.start),
                words.length,
                now.parentElement,
              ),
              mode: 'word',
            });
          })
          .catch(() => {
            if (number === requestNumber.current) closeList();
          });
      }, COMPLETION_DELAY_MS);
      return;
    }
    requestNumber.current += 1;
    closeList();
  }, [areaRef, closeList, show]);

  const checkAfterSelect = useCallback(() => {
    if (listRef.current.items.length > 0) return;
    const area = areaRef.current;
    const placed = accepted.current;
    // The caret an accept put after its word is no new word to complete.
    if (area && placed && area.value === placed.text && area.selectionStart === placed.caret) return;
    check();
  }, [areaRef, check]);

  const accept = useCallback(
    (item: string) => {
      const area = areaRef.current;
      const at = range.current;
      if (!area || !at) return;
      const mode = listRef.current.mode;
      let end = at.end;
      if (mode === 'word') {
        // Letters typed after the list opened belong to the word being replaced.
        const now = completionWordAt(area.value, area.selectionStart);
        if (now && now.start === at.start) end = now.end;
      }
      const edit = replaceRange(area.value, at.start, end, mode === 'section' ? `${item}\n` : item);
      cancelTimer();
      requestNumber.current += 1;
      closeList();
      accepted.current = edit;
      latest.current.applyEdit(edit);
    },
    [areaRef, closeList],
  );

  const close = useCallback(() => {
    cancelTimer();
    requestNumber.current += 1;
    closeList();
  }, [closeList]);

  const keyStep = useCallback(
    (event: KeyInput): boolean => {
      const open = listRef.current;
      if (open.items.length === 0) return false;
      const move = (index: number) => {
        event.preventDefault();
        show({ ...open, selectedIndex: index });
        return true;
      };
      switch (event.key) {
        case 'ArrowDown':
          return move(Math.min(open.selectedIndex + 1, open.items.length - 1));
        case 'ArrowUp':
          return move(Math.max(open.selectedIndex - 1, 0));
        case 'Tab':
          event.preventDefault();
          accept(open.items[open.selectedIndex]!);
          return true;
        case 'Enter':
          if (open.mode !== 'section') return false;
          event.preventDefault();
          accept(open.items[open.selectedIndex]!);
          return true;
        case 'Escape':
          close();
          return true;
        default:
          return false;
      }
    },
    [accept, close, show],
  );

  const isOpen = useCallback(() => listRef.current.items.length > 0, []);

  // The list belongs to the caret: left open, it would hang over the lyrics while another panel is used.
  useEffect(() => {
    const area = areaRef.current;
    if (!area) return undefined;
    area.addEventListener('blur', close);
    return () => area.removeEventListener('blur', close);
  }, [areaRef, close]);

  return { list, check, checkAfterSelect, accept, close, isOpen, keyStep };
}
