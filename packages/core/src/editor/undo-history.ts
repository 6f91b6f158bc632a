// The editor's own undo and redo. Its edits set the text area's value from script, which ends the browser
// engine's undo history, and the desktop window's engine answers Ctrl+Z with nothing at all; so every change of
// the text is kept here, typing grouped as a text editor groups it and each scripted edit one step.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

/** A text and its selection. */
export interface Snapshot {
  text: string;
  start: number;
  end: number;
}

/** Which run of typing a change continues: one typed character, or one deleted. */
type Typing = 'insert' | 'delete' | null;

interface Step {
  before: Snapshot;
  after: Snapshot;
  typing: Typing;
}

export interface History {
  done: readonly Step[];
  undone: readonly Step[];
}

/** Beyond this the oldest steps go: each holds the whole text. */
export const UNDO_LIMIT = 200;

export const emptyHistory: History = { done: [], undone: [] };

const collapsed = (at: Snapshot) => at.start === at.end;

/**
 * Whether a change of the text is one keystroke of typing: a single character put in (not a line break, which is
 * a step of its own) or one taken out at the caret. The engine's input type, when it gives one, rules out
 * pastes, drops and the like.
 */
export function typingOf(before: Snapshot, after: string, inputType?: string): Typing {
  if (inputType !== undefined && inputType !== '' && !TYPING_INPUTS.has(inputType)) return null;
  const old = before.text;
  let prefix = 0;
  const shorter = Math.min(old.length, after.length);
  while (prefix < shorter && old[prefix] === after[prefix]) prefix += 1;
  let suffix = 0;
  while (suffix < shorter - prefix && old[old.length - 1 - suffix] === after[after.length - 1 - suffix]) {
    suffix += 1;
  }
  const removed = old.length - prefix - suffix;
  const inserted = after.slice(prefix, after.length - suffix);
  // A character typed over a selection starts a run; the characters after it join that run.
  const typedOne = inserted.length === 1 && inserted !== '\n';
  if (typedOne && (removed === 0) === collapsed(before)) return 'insert';
  if (inserted === '' && removed === 1 && collapsed(before)) return 'delete';
  return null;
}
const TYPING_INPUTS = new Set([
  'insertText',
  'insertCompositionText',
  'deleteContentBackward',
  'deleteContentForward',
]);

/**
 * Adds a change. A keystroke of typing joins the step before when that step is typing of the same kind that
 * ended where this one starts, with nothing undone since; anything else is a step of its own. Redo ends here.
 */
export function record(history: History, before: Snapshot, after: Snapshot, typing: Typing): History {
  if (before.text === after.text) return history;
  const last = history.done.at(-1);
  const joins =
    typing !== null &&
    last !== undefined &&
    last.typing === typing &&
    history.undone.length === 0 &&
    last.after.text === before.text &&
    collapsed(last.after) &&
    collapsed(before) &&
    last.after.start === before.start;
  if (joins) {
    return { done: [...history.done.slice(0, -1), { ...last, after }], undone: [] };
  }
  const done = [...history.done, { before, after, typing }];
  return { done: done.length > UNDO_LIMIT ? done.slice(done.length - UNDO_LIMIT) : done, undone: [] };
}

/** The step undone and what the text goes back to; none with nothing to undo. */
export function undo(history: History): { history: History; to: Snapshot } | null {
  const last = history.done.at(-1);
  if (!last) return null;
  return {
    history: { done: history.done.slice(0, -1), undone: [...history.undone, last] },
    to: last.before,
  };
}

/** The step redone and what the text goes to; none with nothing to redo. */
export function redo(history: History): { history: History; to: Snapshot } | null {
  const next = history.undone.at(-1);
  if (!next) return null;
  return {
    history: { done: [...history.done, next], undone: history.undone.slice(0, -1) },
    to: next.after,
  };
}

interface UndoKey {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. A layout without Latin letters is read by the key's place. */
export function undoKeyOf(event: UndoKey): 'undo' | 'redo' | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const letter = /^[a-z]$/i.test(event.key)
    ? event.key.toLowerCase()
    : event.code?.replace(/^Key/, '').toLowerCase();
  if (letter === 'z') return event.shiftKey ? 'redo' : 'undo';
  if (letter === 'y' && !event.shiftKey) return 'redo';
  return null;
}

const selectionOf = (area: HTMLTextAreaElement) => ({ start: area.selectionStart, end: area.selectionEnd });

/** A text with the text area's selection, kept inside the text; without a text area, its end. */
export function snapshotOf(area: HTMLTextAreaElement | null, text: string): Snapshot {
  const clamp = (at: number) => Math.min(at, text.length);
  if (!area) return { text, start: text.length, end: text.length };
  return { text, start: clamp(area.selectionStart), end: clamp(area.selectionEnd) };
}

/**
 * The editor's history over its text area. `restore` puts a snapshot into the editor (text and caret); the
 * editor tells the history of every change: typed ones with `typed`, its own edits with `edited`.
 */
export function useUndoHistory(area: HTMLTextAreaElement | null, restore: (to: Snapshot) => void) {
  const history = useRef<History>(emptyHistory);
  /** The selection as last seen, which typing starts from: the text area has moved on by the time it reports. */
  const selection = useRef({ start: 0, end: 0 });
  const restoreRef = useRef(restore);
  useLayoutEffect(() => {
    restoreRef.current = restore;
  });

  const noteSelection = useCallback((target: HTMLTextAreaElement) => {
    selection.current = selectionOf(target);
  }, []);

  const typed = useCallback((previous: string, target: HTMLTextAreaElement, inputType?: string) => {
    const seen = selection.current;
    const inText = seen.start <= previous.length && seen.end <= previous.length;
    const before = {
      text: previous,
      ...(inText ? seen : { start: target.selectionStart, end: target.selectionStart }),
    };
    const after = { text: target.value, ...selectionOf(target) };
    history.current = record(history.current, before, after, typingOf(before, after.text, inputType));
    selection.current = selectionOf(target);
  }, []);

  const edited = useCallback((before: Snapshot, after: Snapshot) => {
    history.current = record(history.current, before, after, null);
    selection.current = { start: after.start, end: after.end };
  }, []);

  const clear = useCallback(() => {
    history.current = emptyHistory;
  }, []);

  const run = useCallback((which: 'undo' | 'redo') => {
    const result = which === 'undo' ? undo(history.current) : redo(history.current);
    if (!result) return;
    history.current = result.history;
    selection.current = { start: result.to.start, end: result.to.end };
    restoreRef.current(result.to);
  }, []);

  /** The key step: the keys are always the history's, so the engine's own undo never acts on the text. */
  const keyStep = useCallback(
    (event: UndoKey & { preventDefault(): void; nativeEvent?: { isComposing?: boolean } }): boolean => {
      if (event.nativeEvent?.isComposing === true) return false;
      const which = undoKeyOf(event);
      if (which === null) return false;
      event.preventDefault();
      run(which);
      return true;
    },
    [run],
  );

  // Undo and redo asked for elsewhere (an engine's menu) come here as well.
  useEffect(() => {
    if (!area) return undefined;
    const onBeforeInput = (event: InputEvent) => {
      if (event.inputType !== 'historyUndo' && event.inputType !== 'historyRedo') return;
      event.preventDefault();
      run(event.inputType === 'historyUndo' ? 'undo' : 'redo');
    };
    area.addEventListener('beforeinput', onBeforeInput);
    return () => area.removeEventListener('beforeinput', onBeforeInput);
  }, [area, run]);

  return { noteSelection, typed, edited, clear, keyStep };
}
