// The editor's side of live dictation: the hook's options from the preferences, and the three edits it asks for,
// each made at the editor's last caret (the text area may have lost the focus to the Dictate button by then).
import { useCallback } from 'react';

import { insertDictationAtCursor } from '../audio/dictation-text';
import { useDictation, type UseDictationResult } from '../audio/use-dictation';
import type { Preferences } from '../prefs';
import { backspaceChars, scratchWord, type TextEdit } from './editor-text';

/** The dictated text inserted at `caret` (the end of the text when none was seen); null when nothing changes. */
export function dictatedInsertion(text: string, caret: number, dictated: string): TextEdit | null {
  const at = caret < 0 ? text.length : caret;
  const result = insertDictationAtCursor(text, at, at, dictated);
  return result.text === text ? null : { text: result.text, caret: result.cursor };
}

/** Mode "transcript" of the registered insert: the selection is replaced; null when nothing changes. */
export function transcriptInsertion(
  text: string,
  start: number,
  end: number,
  dictated: string,
): TextEdit | null {
  const result = insertDictationAtCursor(text, start, end, dictated);
  return result.text === text ? null : { text: result.text, caret: result.cursor };
}

const atCaret = (text: string, caret: number) => (caret < 0 ? text.length : caret);

/** "Scratch that" at the caret; null when there is no word before it. */
export function scratchedWord(text: string, caret: number): TextEdit | null {
  return scratchWord(text, atCaret(text, caret));
}

/** "Backspace" / "delete that" at the caret; null when there is nothing before it to remove. */
export function backspacedChars(text: string, caret: number, count: number): TextEdit | null {
  const edit = backspaceChars(text, atCaret(text, caret), count);
  return edit.text === text ? null : edit;
}

export interface EditorDictationOptions {
  songId: string;
  recording: Preferences['recording'];
  advanced: Preferences['advanced'];
  /** The editor's text and last caret (-1 when none was seen) as they are now, not as they were rendered. */
  read: () => { text: string; caret: number } | null;
  /** Puts an edit into the editor: the text, the caret (pending and last) and the dirty flag. */
  apply: (edit: TextEdit) => void;
}

export interface EditorDictation extends UseDictationResult {
  /** The Dictate/Stop button: stops a running dictation, else starts one. */
  toggle: () => void;
  /** The voice-activity overlay shows only with diagnostics asked for, dictation running on Silero and a sample. */
  overlayVisible: boolean;
}

export function useEditorDictation({
  songId,
  recording,
  advanced,
  read,
  apply,
}: EditorDictationOptions): EditorDictation {
  const edit = useCallback(
    (make: (text: string, caret: number) => TextEdit | null) => {
      const state = read();
      if (state === null) return;
      const next = make(state.text, state.caret);
      if (next !== null) apply(next);
    },
    [read, apply],
  );

  const dictation = useDictation({
    language: recording.transcriptionLanguage || 'en',
    enabled: true,
    enableVoiceCommands: recording.enableVoiceCommands,
    whisperModel: recording.whisperModel,
    vadEngine: recording.vadEngine,
    silero: recording.silero,
    debugOverlay: advanced.showVadDebugOverlay,
    songId,
    onTextReady: (text) => edit((current, caret) => dictatedInsertion(current, caret, text)),
    onScratch: () => edit(scratchedWord),
    onBackspace: (count) => edit((current, caret) => backspacedChars(current, caret, count)),
  });

  const { isActive, start, stop, latestDiagnostic } = dictation;
  // start and stop never reject.
  const toggle = useCallback(() => void (isActive ? stop() : start()), [isActive, start, stop]);
  const overlayVisible =
    advanced.showVadDebugOverlay && isActive && recording.vadEngine === 'silero' && latestDiagnostic !== null;

  return { ...dictation, toggle, overlayVisible };
}
