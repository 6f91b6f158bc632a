// Key-down handling of the lyrics text area: a chain of steps, each of which may take the key; the first that does
// ends the chain. The editor orders them: later layers (completion, inline suggestions) before indentation.
import type { KeyboardEvent, RefObject } from 'react';

import type { Preferences } from '../prefs';
import { insertIndent, newlineKeepingIndent, type TextEdit } from './editor-text';

export const NAVIGATION_KEYS = new Set([
  'ArrowLeft',
  'ArrowRight',
  'ArrowUp',
  'ArrowDown',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);

export interface KeyContext {
  event: KeyboardEvent<HTMLTextAreaElement>;
  area: HTMLTextAreaElement;
}
/** One step of key-down handling; true when it handled the key and the chain stops. */
export type KeyStep = (context: KeyContext) => boolean;

export function runKeySteps(steps: readonly KeyStep[], event: KeyboardEvent<HTMLTextAreaElement>): void {
  const context = { event, area: event.currentTarget };
  for (const step of steps) if (step(context)) return;
}

export interface CompletionKeys {
  check: () => void;
  keyStep: (event: KeyboardEvent<HTMLTextAreaElement>) => boolean;
}

/** The completion list's keys; `checkFrame` is the frame its check after typing waits for. */
export function completionStep(checkFrame: RefObject<number | null>, completion: CompletionKeys): KeyStep {
  return ({ event }) => {
    // Keys typed faster than frames: the list must answer for the text as it is now, not as it was before
    // the last change ("]" then Enter would otherwise accept a header over what was typed).
    if (checkFrame.current !== null) {
      cancelAnimationFrame(checkFrame.current);
      checkFrame.current = null;
      completion.check();
    }
    return completion.keyStep(event);
  };
}

export interface InlineKeys {
  enabled: boolean;
  popoverVisible: boolean;
  candidateCount: number;
  selected: number;
  hide: () => void;
  accept: (index: number) => void;
  pick: (index: number) => void;
  show: () => void;
  /** Asks for candidates at the caret; true when there are some to show already. */
  request: (area: HTMLTextAreaElement) => boolean;
}

/** While the inline suggestion popover shows: Escape, 1 to 3, the arrows, Enter and Tab are its own. */
export function inlinePopoverStep(inline: InlineKeys): KeyStep {
  return ({ event }) => {
    if (!inline.popoverVisible) return false;
    const count = inline.candidateCount;
    const key = event.key;
    if (key === 'Escape') {
      event.preventDefault();
      inline.hide();
      return true;
    }
    if ((key === '1' || key === '2' || key === '3') && Number(key) <= count) {
      event.preventDefault();
      inline.accept(Number(key) - 1);
      return true;
    }
    if ((key === 'ArrowDown' || key === 'ArrowUp') && count > 0) {
      event.preventDefault();
      inline.pick(
        key === 'ArrowDown' ? Math.min(inline.selected + 1, count - 1) : Math.max(inline.selected - 1, 0),
      );
      return true;
    }
    if (key === 'Enter' || (key === 'Tab' && !event.shiftKey)) {
      event.preventDefault();
      if (count > 0) inline.accept(inline.selected);
      return true;
    }
    if (key.length === 1 || key === 'Backspace' || key === 'Delete') inline.hide();
    return false;
  };
}

/** Tab with no selection asks for inline suggestions and shows them. */
export function inlineTabStep(inline: InlineKeys): KeyStep {
  return ({ event, area }) => {
    if (event.key !== 'Tab' || event.shiftKey || !inline.enabled) return false;
    if (area.selectionStart !== area.selectionEnd) return false;
    if (!inline.request(area)) return false;
    event.preventDefault();
    inline.show();
    return true;
  };
}

/** Tab indents the caret's line or the selected lines. */
export function indentStep(applyEdit: (edit: TextEdit) => void, prefs: Preferences['editor']): KeyStep {
  return ({ event, area }) => {
    if (event.key !== 'Tab' || event.shiftKey) return false;
    event.preventDefault();
    applyEdit(insertIndent(area.value, area.selectionStart, area.selectionEnd, prefs));
    return true;
  };
}

/** Enter keeps the line's indentation when the preference asks for it. */
export function newlineStep(applyEdit: (edit: TextEdit) => void, prefs: Preferences['editor']): KeyStep {
  return ({ event, area }) => {
    if (event.key !== 'Enter' || !prefs.preserveIndentOnNewLine) return false;
    const edit = newlineKeepingIndent(area.value, area.selectionStart, area.selectionEnd);
    if (!edit) return false;
    event.preventDefault();
    applyEdit(edit);
    return true;
  };
}
