// The writing surface of the open song. It owns the text while the user types and hands it to the frame only
// through `onSave`; other parts change it through the registered `insertAtCursor` and `setLyrics`.
import {
  memo,
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ChangeEvent,
  type DragEvent,
  type KeyboardEvent,
} from 'react';

import { MetronomePanel } from '../audio/MetronomePanel';
import { parseMetronomeSettings } from '../audio/metronome-settings';
import { usePreferences } from '../prefs';
import { TitleRequiredError } from '../shell/dialogs/title-required';
import { editorCssVars, useResolvedTheme } from '../shell/theme';
import { notify } from '../shell/toasts/notify';
import { isDiskFullError } from '../storage/diskFull';
import type { DraftJournalStore } from '../storage/draftJournalStore';
import type { MetronomeSettings } from '../storage/syncDatabase';
import { mergeLyrics } from '../sync/lyricsMerge';
import {
  RECOVERED_NEW_SONG,
  isRecoverable,
  journalIdOf,
  recoveredSongText,
  useDraftJournal,
} from './draft-journal';
import {
  DRAFT_SONG_ID,
  autoSaveDelay,
  autoSaveInterval,
  blockInsertion,
  isTitleBlank,
  lineOf,
  plainInsertion,
  importedLyrics,
  processLyrics,
  trimSelectionEnd,
  type ImportMode,
  type TextEdit,
} from './editor-text';
import { useAutoSave } from './use-auto-save';
import { useBoundElement, useRenderedRef } from './caret-tracking';
import { useCaretLine } from './current-line';
import { DictateButton, DictationLayers } from './EditorDictation';
import {
  NAVIGATION_KEYS,
  completionStep,
  indentStep,
  inlinePopoverStep,
  inlineTabStep,
  newlineStep,
  runKeySteps,
  type InlineKeys,
  type KeyStep,
} from './editor-keys';
import { useEditorMarks } from './EditorMarks';
import { StatusLine, saveStateText } from './EditorStatus';
import { transcriptInsertion, useEditorDictation } from './use-editor-dictation';
import { useWordMenu } from './WordMenu';
import { SongTitleField } from './SongTitleField';
import { AutocompleteDropdown } from './AutocompleteDropdown';
import { InlineSuggestionPopover } from './InlineSuggestionPopover';
import { useCompletion } from './use-completion';
import { useInlineSuggestion } from './use-inline-suggestion';
import { useServiceUtils } from './use-service-utils';
import { snapshotOf, useUndoHistory, type Snapshot } from './undo-history';
import './editor.css';
import './current-line.css';

export interface EditorSong {
  id: string;
  title: string;
  lyrics: string;
  bpm?: number | null;
  key?: string | null;
  genre?: string | null;
  metronomeSettings?: MetronomeSettings;
  /** When the stored song last changed; a kept copy of unsaved edits counts only when newer. */
  updatedAt?: string;
}

export interface SongSaveRequest {
  id: string;
  title: string;
  lyrics: string;
  metronomeSettings?: MetronomeSettings;
  /**
   * Set when the stored song changed elsewhere while this text was unsaved: when the song it was typed on was
   * stored, so that the service sees the conflict and keeps the other text in the history.
   */
  baseUpdatedAt?: string;
}

export type InsertAtCursor = (text: string, mode?: string) => void;
/** A whole new text, or an update of the editor's current one. */
export type SetLyrics = (next: string | ((current: string) => string)) => void;
export type RegisteredSave = () => Promise<void>;

export interface EditorProps {
  song: EditorSong;
  onSave: (request: SongSaveRequest) => void | Promise<unknown>;
  isSaving?: boolean;
  isDraft?: boolean;
  isSyncPending?: boolean;
  onRegisterInsert?: (insert: InsertAtCursor) => void;
  onRegisterSetLyrics?: (setLyrics: SetLyrics) => void;
  onRegisterSave?: (save: RegisteredSave) => void;
  onImport?: () => void;
  /** The song-file export; the Export button shows only with it. */
  onExport?: (song: SongSaveRequest) => Promise<unknown>;
  onDirtyChange?: (dirty: boolean) => void;
  onTitleBlankChange?: (blank: boolean) => void;
  /** Where unsaved edits are kept until saved; none keeps nothing. */
  journal?: DraftJournalStore;
}

export const COULD_NOT_SAVE = 'Could not save this song.';
export const CHANGED_ELSEWHERE =
  'This song changed on another device. Your version is kept; the other is in its history.';
export const MERGED_ELSEWHERE = 'This song changed on another device. Both edits are in the text now.';

/** Where the caret goes in a text merged around it: after what stood before it, or before what followed it. */
function caretAfterMerge(ours: string, merged: string, caret: number): number {
  if (merged.startsWith(ours.slice(0, caret))) return caret;
  const after = ours.slice(caret);
  return merged.endsWith(after) ? merged.length - after.length : Math.min(caret, merged.length);
}
/** The first retry of a failed automatic save, doubled up to the longest. */
const RETRY_FIRST_MS = 2000;
const RETRY_LONGEST_MS = 60_000;
export const retryDelay = (failures: number) =>
  Math.min(RETRY_LONGEST_MS, RETRY_FIRST_MS * 2 ** Math.max(0, failures - 1));

function failureReason(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return 'the song could not be stored';
}

/**
 * What the import dialog calls: appends to the text in the editor, so unsaved edits stay. `setLyrics` is the
 * editor's registered one, none while neither a song nor the new song is open.
 */
export function applyImportedText(
  setLyrics: SetLyrics | null | undefined,
  text: string,
  mode: ImportMode,
): void {
  setLyrics?.((current) => importedLyrics(current, text, mode));
}

export const TITLE_INPUT_ID = 'song-title-input';
const noopSave: RegisteredSave = () => Promise.resolve();
/** Its props change with its settings only, not with every key typed beside it. */
const Metronome = memo(MetronomePanel);

export function Editor(props: EditorProps) {
  const { song, onSave, isSaving = false, isSyncPending = false, onImport, onExport } = props;
  const { preferences } = usePreferences();
  const editorPrefs = preferences.editor;
  const general = preferences.general;

  const [title, setTitle] = useState(song.title);
  const [lyrics, setLyricsState] = useState(song.lyrics);
  const [metronomeSettings, setMetronomeSettings] = useState(song.metronomeSettings);
  const [dirty, setDirty] = useState(false);
  const [dropTarget, setDropTarget] = useState(false);
  /** Restarts the automatic-save wait after a save settles while edits remain. */
  const [settled, setSettled] = useState(0);
  /** The last save's failure and how many failed in a row; cleared by a save that goes through. */
  const [saveFailure, setSaveFailure] = useState<{ reason: string; count: number } | null>(null);
  const failureCount = useRef(0);

  const hasSong = song.id !== '';
  const isDraft = props.isDraft === true || song.id === DRAFT_SONG_ID;
  const titleBlank = isTitleBlank(title);

  const areaRef = useRef<HTMLTextAreaElement>(null);
  const [areaElement, bindArea] = useBoundElement(areaRef);
  const barRef = useRef<HTMLDivElement>(null);
  const pendingCaret = useRef<number | null>(null);
  const lastCaret = useRef(-1);
  const [lastCaretValue, setLastCaret] = useRenderedRef(lastCaret, -1);
  /** The caret's line and the selected word as last seen; none until the caret has been seen. */
  const [caretLine, setCaretLine] = useState<number | null>(null);
  const [selectedWord, setSelectedWord] = useState<string | null>(null);
  const dragCounter = useRef(0);
  /** Counts edits, so a save that resolves late clears dirty only when nothing was typed since its handover. */
  const revision = useRef(0);
  /** The lyrics last handed to `onSave`: the frame handing them back is our own save, not a new version. */
  const lastHanded = useRef<string | null>(null);
  /** The song id those lyrics were handed for. */
  const handedFor = useRef<string | null>(null);
  const loaded = useRef({ id: song.id, lyrics: song.lyrics, updatedAt: song.updatedAt });
  /** The stored song's time the unsaved text was typed on, once another device's text has replaced it. */
  const typedOn = useRef<string | null>(null);
  /** Closes the completion list and the inline suggestion when another song (or its stored lyrics) loads. */
  const onReload = useRef<() => void>(() => {});
  /** Closes the completion list when another part of the application changes the text: its range is stale. */
  const onOutsideEdit = useRef<() => void>(() => {});
  /** Closes the completion list and the word menu when dictated text lands. */
  const onDictated = useRef<() => void>(() => {});
  const inFlight = useRef(0);

  // The latest values for callbacks registered with the frame, which outlive a render.
  const latest = {
    title,
    lyrics,
    metronomeSettings,
    hasSong,
    titleBlank,
    song,
    onSave,
    editorPrefs,
    dirty,
    isDraft,
  };
  const current = useRef(latest);
  useLayoutEffect(() => {
    current.current = latest;
  });

  const journal = useDraftJournal(props.journal, () => {
    const state = current.current;
    if (!state.dirty || !state.hasSong) return null;
    return {
      songId: journalIdOf(state.song.id, state.isDraft),
      title: state.title,
      lyrics: state.lyrics,
      ...(state.metronomeSettings ? { metronomeSettings: state.metronomeSettings } : {}),
      ...(!state.isDraft && state.song.updatedAt ? { baseUpdatedAt: state.song.updatedAt } : {}),
    };
  });
  const { noteChange, forget: forgetJournal, read: readJournal } = journal;

  const markEdited = useCallback(() => {
    revision.current += 1;
    setDirty(true);
    noteChange();
  }, [noteChange]);

  // Undo and redo put a kept text back; every layer that read the text before closes.
  const restoreText = useCallback(
    (to: Snapshot) => {
      onReload.current();
      onDictated.current();
      current.current = { ...current.current, lyrics: to.text };
      pendingCaret.current = to.end;
      setLyricsState(to.text);
      markEdited();
    },
    [markEdited],
  );
  const undoHistory = useUndoHistory(areaElement, restoreText);
  const { edited: recordEdit, typed: recordTyped, noteSelection, clear: clearHistory } = undoHistory;

  /** Every edit the editor makes itself, one step of undo each. */
  const applyEdit = useCallback(
    (edit: TextEdit) => {
      const before = current.current.lyrics;
      recordEdit(snapshotOf(areaRef.current, before), {
        text: edit.text,
        start: edit.caret,
        end: edit.caret,
      });
      // A second edit in the same turn (dictation) must see this one's text.
      current.current = { ...current.current, lyrics: edit.text };
      pendingCaret.current = edit.caret;
      setLyricsState(edit.text);
      markEdited();
    },
    [markEdited, recordEdit],
  );

  // Reload when another song opens or its stored lyrics change from elsewhere (a version restore).
  useEffect(() => {
    const previous = loaded.current;
    loaded.current = { id: song.id, lyrics: song.lyrics, updatedAt: song.updatedAt };
    if (previous.id === song.id && previous.lyrics === song.lyrics) return;
    if (previous.id === song.id && song.lyrics === lastHanded.current) return;
    if (previous.id === song.id && current.current.dirty) {
      // Changed on another device while typing here. Where the two changed different lines, the other edit
      // joins the typing (one step of undo) and the next save stores both on the new stored song.
      const ours = current.current.lyrics;
      const merged = mergeLyrics(previous.lyrics, song.lyrics, ours);
      if (merged !== null) {
        const caret = areaRef.current?.selectionStart ?? ours.length;
        if (merged !== ours) applyEdit({ text: merged, caret: caretAfterMerge(ours, merged, caret) });
        notify('info', MERGED_ELSEWHERE);
        return;
      }
      // Else the next save stores this text and the service keeps the other as a version, so nothing on screen
      // is replaced.
      typedOn.current ??= previous.updatedAt ?? null;
      notify('info', CHANGED_ELSEWHERE);
      return;
    }
    // The frame created the song just handed over (the new song, or one deleted elsewhere): same text, new id.
    if (handedFor.current === previous.id && song.lyrics === lastHanded.current) {
      handedFor.current = song.id;
      return;
    }
    typedOn.current = null;
    setTitle(song.title);
    setLyricsState(song.lyrics);
    setMetronomeSettings(song.metronomeSettings);
    setDirty(false);
    setSaveFailure(null);
    failureCount.current = 0;
    revision.current += 1;
    lastHanded.current = null;
    setLastCaret(-1);
    setCaretLine(null);
    setSelectedWord(null);
    pendingCaret.current = null;
    clearHistory();
    onReload.current();
    // The song's other fields are read only on a reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [song.id, song.lyrics]);

  // A kept copy of edits a previous run did not save comes back, unsaved, when its song opens.
  const recoverFor = journalIdOf(song.id, isDraft);
  useEffect(() => {
    if (!hasSong) return;
    const record = readJournal(recoverFor);
    if (!record) return;
    if (!isRecoverable(record, isDraft ? null : song)) {
      forgetJournal(recoverFor);
      return;
    }
    // Read from local storage, which the first render cannot wait for.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setTitle(record.title);
    setLyricsState(record.lyrics);
    setMetronomeSettings(record.metronomeSettings ?? song.metronomeSettings);
    lastHanded.current = null;
    markEdited();
    notify('info', isDraft ? RECOVERED_NEW_SONG : recoveredSongText(record.title));
    // Only when another song opens: the record is written from this editor's own edits afterwards.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recoverFor, hasSong]);

  useLayoutEffect(() => {
    const area = areaRef.current;
    const caret = pendingCaret.current;
    if (!area || caret === null) return;
    pendingCaret.current = null;
    const at = Math.min(caret, area.value.length);
    area.setSelectionRange(at, at);
    area.focus();
    area.setSelectionRange(at, at);
    setLastCaret(at);
    setCaretLine(lineOf(area.value, at));
  }, [lyrics, setLastCaret]);

  const { onDirtyChange, onTitleBlankChange } = props;
  useEffect(() => {
    onDirtyChange?.(dirty);
  }, [dirty, onDirtyChange]);
  useEffect(() => () => onDirtyChange?.(false), [onDirtyChange]);
  useEffect(() => {
    onTitleBlankChange?.(titleBlank);
  }, [titleBlank, onTitleBlankChange]);
  useEffect(() => () => onTitleBlankChange?.(false), [onTitleBlankChange]);

  /**
   * Hands the processed text to `onSave`. `rewrite` puts it into the editor first (the Save button and the
   * frame's guard), keeping the caret where it was. Dirty clears once the save resolves with nothing typed since.
   */
  const saveNow = useCallback(
    async (rewrite: boolean): Promise<void> => {
      const state = current.current;
      if (!state.hasSong) return;
      if (state.titleBlank) throw new TitleRequiredError();
      const processed = processLyrics(state.lyrics, state.editorPrefs);
      if (rewrite && processed !== state.lyrics) {
        const area = areaRef.current;
        pendingCaret.current = area ? Math.min(area.selectionStart, processed.length) : null;
        setLyricsState(processed);
        current.current = { ...state, lyrics: processed };
      }
      const handedAt = revision.current;
      lastHanded.current = processed;
      handedFor.current = state.song.id;
      inFlight.current += 1;
      const journalId = journalIdOf(state.song.id, state.isDraft);
      try {
        const base = typedOn.current;
        await state.onSave({
          id: state.song.id,
          title: state.title,
          lyrics: processed,
          metronomeSettings: state.metronomeSettings,
          ...(base !== null && !state.isDraft ? { baseUpdatedAt: base } : {}),
        });
        if (typedOn.current === base) typedOn.current = null;
        failureCount.current = 0;
        setSaveFailure(null);
        if (revision.current === handedAt) {
          setDirty(false);
          forgetJournal(journalId);
        } else if (state.isDraft) {
          // Keys typed while the new song was created are kept under its new id from now on.
          forgetJournal(journalId);
          noteChange();
        }
      } catch (error) {
        // The new song's failed creation is reported by the frame; it is never retried on its own.
        if (!state.isDraft) {
          failureCount.current += 1;
          // A full disk says so: its text tells what still happens to the song and what to do.
          if (failureCount.current === 1)
            notify('info', isDiskFullError(error) ? failureReason(error) : COULD_NOT_SAVE);
          setSaveFailure({ reason: failureReason(error), count: failureCount.current });
        }
        throw error;
      } finally {
        inFlight.current -= 1;
        setSettled((n) => n + 1);
      }
    },
    [forgetJournal, noteChange],
  );

  const registeredSave = useCallback(() => saveNow(true), [saveNow]);
  const { onRegisterSave } = props;
  useEffect(() => {
    onRegisterSave?.(registeredSave);
    return () => onRegisterSave?.(noopSave);
  }, [onRegisterSave, registeredSave]);

  const insertAtCursor = useCallback<InsertAtCursor>(
    (text, mode) => {
      const area = areaRef.current;
      if (!area || !current.current.hasSong) return;
      onOutsideEdit.current();
      const value = current.current.lyrics;
      if (mode === 'transcript') {
        const edit = transcriptInsertion(value, area.selectionStart, area.selectionEnd, text);
        if (edit !== null) applyEdit(edit);
        return;
      }
      if (mode === 'block') {
        applyEdit(blockInsertion(value, area.selectionStart, area.selectionEnd, text));
        return;
      }
      applyEdit(plainInsertion(value, area.selectionStart, area.selectionEnd, text));
    },
    [applyEdit],
  );
  const setLyrics = useCallback<SetLyrics>(
    (next) => {
      if (!current.current.hasSong) return;
      onOutsideEdit.current();
      const before = current.current.lyrics;
      const text = typeof next === 'function' ? next(before) : next;
      // The text area puts its caret at the end of a new value.
      recordEdit(snapshotOf(areaRef.current, before), snapshotOf(null, text));
      current.current = { ...current.current, lyrics: text };
      setLyricsState(text);
      markEdited();
    },
    [markEdited, recordEdit],
  );
  const { onRegisterInsert, onRegisterSetLyrics } = props;
  useEffect(() => {
    onRegisterInsert?.(insertAtCursor);
  }, [onRegisterInsert, insertAtCursor]);
  useEffect(() => {
    onRegisterSetLyrics?.(setLyrics);
  }, [onRegisterSetLyrics, setLyrics]);

  const onMetronomeChange = useCallback(
    (next: MetronomeSettings) => {
      setMetronomeSettings(next);
      markEdited();
    },
    [markEdited],
  );
  // The stored song's block decides, not the copy being edited: switching on starts nothing until it is saved.
  const metronomeAutoStart = useMemo(
    () => (parseMetronomeSettings(song.metronomeSettings)?.enabled ? song.id : null),
    [song.metronomeSettings, song.id],
  );

  const autoSaveWanted = general.autoSave && dirty && !isDraft && hasSong && !titleBlank;
  const metronomeKey = useMemo(() => JSON.stringify(metronomeSettings ?? null), [metronomeSettings]);
  const saveInBackground = useCallback(() => {
    // One save at a time; the one running restarts the wait when it settles.
    if (inFlight.current > 0) return;
    // A failed save leaves the text dirty and is shown in the status line.
    saveNow(false).catch(() => undefined);
  }, [saveNow]);
  useAutoSave({
    active: autoSaveWanted && saveFailure === null,
    delayMs: autoSaveDelay(general),
    intervalMs: autoSaveInterval(general),
    restartKey: { text: lyrics, title, settings: metronomeKey, songId: song.id, settled },
    onFire: saveInBackground,
  });
  // After a failure the waits give way to retries that back off; typing meanwhile does not hurry them.
  const failures = saveFailure?.count ?? 0;
  const retrying = autoSaveWanted && failures > 0;
  useEffect(() => {
    if (!retrying) return undefined;
    const timer = setTimeout(saveInBackground, retryDelay(failures));
    return () => clearTimeout(timer);
  }, [retrying, failures, saveInBackground]);

  // Dictated edits land at the last caret, and the next one in the same event must see this one's text.
  const readForDictation = useCallback(
    () =>
      areaRef.current && current.current.hasSong
        ? { text: current.current.lyrics, caret: lastCaret.current }
        : null,
    [],
  );
  const applyDictated = useCallback(
    (edit: TextEdit) => {
      setLastCaret(edit.caret);
      // A word list or look-up opened before would replace characters the dictated text has moved.
      onDictated.current();
      applyEdit(edit);
    },
    [applyEdit, setLastCaret],
  );
  const dictation = useEditorDictation({
    songId: song.id,
    recording: preferences.recording,
    advanced: preferences.advanced,
    read: readForDictation,
    apply: applyDictated,
  });
  const canDictate = hasSong && !isDraft;

  const recordCaret = (area: HTMLTextAreaElement) => {
    noteSelection(area);
    setLastCaret(area.selectionStart);
    if (inlineOn) setInlineSelectionEnd(area.selectionEnd);
    setCaretLine(lineOf(area.value, area.selectionStart));
  };

  const wordMenu = useWordMenu(areaRef, applyEdit);

  const serviceUtils = useServiceUtils();
  const labelWords = useMemo(
    () => ({
      verseLabel: editorPrefs.defaultVerseLabel,
      chorusLabel: editorPrefs.defaultChorusLabel,
      bridgeLabel: editorPrefs.defaultBridgeLabel,
      preChorusLabel: editorPrefs.defaultPreChorusLabel,
      outroLabel: editorPrefs.defaultOutroLabel,
    }),
    [
      editorPrefs.defaultVerseLabel,
      editorPrefs.defaultChorusLabel,
      editorPrefs.defaultBridgeLabel,
      editorPrefs.defaultPreChorusLabel,
      editorPrefs.defaultOutroLabel,
    ],
  );
  const completion = useCompletion({ areaRef, labels: labelWords, utils: serviceUtils, applyEdit });
  const checkFrame = useRef<number | null>(null);
  const scheduleCheck = () => {
    if (checkFrame.current !== null) cancelAnimationFrame(checkFrame.current);
    checkFrame.current = requestAnimationFrame(() => {
      checkFrame.current = null;
      completion.check();
    });
  };
  useEffect(
    () => () => {
      if (checkFrame.current !== null) cancelAnimationFrame(checkFrame.current);
    },
    [],
  );

  // Inline suggestions read the caret and selection only while they are switched on.
  const aiPrefs = preferences.ai;
  const inlineOn = aiPrefs.enabled && aiPrefs.inlineSuggestions;
  const [inlineSelectionEnd, setInlineSelectionEnd] = useState(-1);
  const songMetadata = useMemo(
    () => ({ genre: song.genre, key: song.key, bpm: song.bpm }),
    [song.genre, song.key, song.bpm],
  );
  const inline = useInlineSuggestion({
    lyrics,
    cursorPos: inlineOn ? lastCaretValue : -1,
    selectionEnd: inlineOn ? inlineSelectionEnd : -1,
    enabled: inlineOn,
    delayMs: aiPrefs.inlineSuggestionDelay,
    prefetchEnabled: aiPrefs.prefetchSuggestions,
    suppressed: dictation.isActive || completion.list.items.length > 0,
    songMetadata,
    tone: aiPrefs.preferredTone || 'natural',
    songId: song.id,
    utils: serviceUtils,
  });
  const [popoverVisible, setPopoverVisible] = useState(false);
  // A request that ends without candidates (failed, refused, empty) closes the popover it opened.
  if (popoverVisible && !inline.isLoading && inline.candidates.length === 0) setPopoverVisible(false);
  const [inlinePick, setInlinePick] = useState({ of: inline.candidates, index: 0 });
  const inlineSelected = inlinePick.of === inline.candidates ? inlinePick.index : 0;
  const { dismiss: dismissInline, buildInsertion } = inline;
  const hidePopover = useCallback(() => {
    setPopoverVisible(false);
    dismissInline();
  }, [dismissInline]);
  const acceptInline = (index: number) => {
    const area = areaRef.current;
    const insertion = buildInsertion(index);
    setPopoverVisible(false);
    if (!area || !insertion) return;
    const at = area.selectionStart;
    applyEdit({
      text: area.value.slice(0, at) + insertion.text + area.value.slice(at),
      caret: insertion.caret,
    });
  };
  const { close: closeCompletion } = completion;
  const { close: closeWordMenu } = wordMenu;
  useLayoutEffect(() => {
    onReload.current = () => {
      closeCompletion();
      setPopoverVisible(false);
      dismissInline();
    };
    onOutsideEdit.current = closeCompletion;
    onDictated.current = () => {
      closeCompletion();
      closeWordMenu();
    };
  }, [closeCompletion, closeWordMenu, dismissInline]);

  const inlineKeys: InlineKeys = {
    enabled: inlineOn,
    popoverVisible,
    candidateCount: inline.candidates.length,
    selected: inlineSelected,
    hide: hidePopover,
    accept: acceptInline,
    pick: (index) => setInlinePick({ of: inline.candidates, index }),
    show: () => {
      setPopoverVisible(true);
      setInlinePick({ of: inline.candidates, index: 0 });
    },
    request: (area) =>
      inline.candidates.length > 0 ||
      inline.request({ text: area.value, start: area.selectionStart, end: area.selectionEnd }),
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // Ordered: later layers (completion, inline suggestions) slot in before indentation.
    const keySteps: KeyStep[] = [
      ({ area }) => {
        noteSelection(area);
        // Mostly where the last key left it: no render for a caret that did not move.
        if (lastCaret.current !== area.selectionStart) setLastCaret(area.selectionStart);
        if (inlineOn) setInlineSelectionEnd(area.selectionEnd);
        return false;
      },
      wordMenu.keyStep,
      ({ event }) => undoHistory.keyStep(event),
      completionStep(checkFrame, completion),
      inlinePopoverStep(inlineKeys),
      inlineTabStep(inlineKeys),
      indentStep(applyEdit, editorPrefs),
      newlineStep(applyEdit, editorPrefs),
    ];
    runKeySteps(keySteps, event);
  };

  const onKeyUp = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const area = event.currentTarget;
    if (NAVIGATION_KEYS.has(event.key) && area.selectionStart === area.selectionEnd) {
      recordCaret(area);
      if (popoverVisible) hidePopover();
    }
  };

  const onSelect = (event: React.SyntheticEvent<HTMLTextAreaElement>) => {
    const area = event.currentTarget;
    const { selectionStart: start, selectionEnd: end } = area;
    if (end > start) {
      const trimmed = trimSelectionEnd(area.value, start, end);
      if (trimmed !== end) area.setSelectionRange(start, trimmed);
    }
    recordCaret(area);
    const selected = area.value.slice(area.selectionStart, area.selectionEnd);
    setSelectedWord(/^\w+$/.test(selected) ? selected : null);
    if (popoverVisible) hidePopover();
    // After typing, the check already waits for the next frame.
    if (checkFrame.current === null) completion.checkAfterSelect();
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    recordTyped(current.current.lyrics, event.target, (event.nativeEvent as InputEvent).inputType);
    inline.notifyTyped();
    setLyricsState(event.target.value);
    markEdited();
    // The caret of the new text, in the same render, so that a prefetch sees text and caret together.
    if (inlineOn) recordCaret(event.target);
    scheduleCheck();
  };

  const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  const dragHandlers = {
    onDragEnter: (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      dragCounter.current += 1;
      if (dragCounter.current === 1) setDropTarget(true);
    },
    onDragLeave: (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      dragCounter.current = Math.max(0, dragCounter.current - 1);
      if (dragCounter.current === 0) setDropTarget(false);
    },
    onDragOver: (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    },
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      dragCounter.current = 0;
      setDropTarget(false);
      if ((event.dataTransfer?.files?.length ?? 0) > 0) onImport?.();
    },
  };

  const onSaveClick = () => {
    if (!hasSong || titleBlank) return;
    // The frame reports a failed save; the text stays dirty.
    saveNow(true).catch(() => undefined);
  };

  const onExportClick = () => {
    if (!onExport) return;
    // A song file carries the song's own lyrics, byte for byte, so a certificate of them verifies against the
    // file: the stored lyrics while nothing is unsaved, else the text as it stands. The save's clean-up
    // (trailing spaces, a final line feed) is no part of an export.
    onExport({ id: song.id, title, lyrics: dirty ? lyrics : song.lyrics, metronomeSettings }).catch(
      (error: unknown) => {
        console.error('Failed to export song', error);
        notify('info', 'Could not export this song.');
      },
    );
  };

  const saveLabel = isDraft ? 'Create' : isSaving ? 'Saving...' : 'Save';
  const saveState = saveStateText({
    isDraft,
    dirty,
    isSaving,
    failure: saveFailure?.reason ?? null,
    isSyncPending,
  });
  // What the status line and the gutter draw: they follow the text area in the render after a keystroke's own, so
  // typing never waits for them. The overlay is not among them: with marks on it draws the text itself.
  const shownLyrics = useDeferredValue(lyrics);
  const shownCaretLine = useDeferredValue(caretLine);
  const shownWord = useDeferredValue(selectedWord);
  const shown = useMemo(
    () => ({ text: shownLyrics, caretLine: shownCaretLine, selectedWord: shownWord }),
    [shownLyrics, shownCaretLine, shownWord],
  );

  // The editor's typography and caret; the wrapper, the text area and the layers on it inherit them.
  const appearance = preferences.appearance;
  const theme = useResolvedTheme(appearance.theme);
  const cssVars = useMemo(
    () => editorCssVars(editorPrefs, appearance, theme) as CSSProperties,
    [editorPrefs, appearance, theme],
  );

  const marks = useEditorMarks({
    areaRef,
    live: { text: lyrics, caretLine, selectedWord },
    shown,
    editor: editorPrefs,
    appearance,
    cssVars,
  });
  const { overlayOn, gutterOn, gutterPx } = marks;
  useCaretLine(areaRef, barRef, {
    text: lyrics,
    highlight: editorPrefs.currentLineHighlight,
    typewriter: editorPrefs.typewriterMode,
    styleKey: marks.layoutKey,
  });
  const areaClass = ['lyrics-textarea', overlayOn && 'overlay-drawn', gutterOn && 'with-gutter']
    .filter(Boolean)
    .join(' ');

  const areaStyle = {
    whiteSpace: editorPrefs.wordWrap ? 'pre-wrap' : 'pre',
    overflowX: editorPrefs.wordWrap ? 'hidden' : 'auto',
    tabSize: editorPrefs.tabWidth,
    ...(gutterOn ? { paddingLeft: gutterPx + 24 } : {}),
  } as const;

  return (
    <div className="lyrics-editor" style={cssVars}>
      <div className="editor-header">
        <SongTitleField
          id={TITLE_INPUT_ID}
          invalid={hasSong && titleBlank}
          describedBy={hasSong && titleBlank ? `${TITLE_INPUT_ID}-error` : undefined}
          disabled={!hasSong}
          value={title}
          onChange={(next) => {
            setTitle(next);
            markEdited();
          }}
        />
        <div className="editor-actions">
          {canDictate && <DictateButton dictation={dictation} />}
          {onImport && hasSong && (
            <button type="button" title="Import text from a file (TXT, PDF, DOCX, image)" onClick={onImport}>
              Import
            </button>
          )}
          {onExport && (
            <button
              type="button"
              disabled={!hasSong || isDraft}
              title={isDraft ? 'Save the song before exporting' : undefined}
              onClick={onExportClick}
            >
              Export
            </button>
          )}
          <button
            type="button"
            className={dirty ? 'primary' : undefined}
            aria-label={saveLabel}
            disabled={!dirty || isSaving || !hasSong || titleBlank}
            onClick={onSaveClick}
          >
            {saveLabel}
          </button>
        </div>
      </div>
      {hasSong && titleBlank && (
        <div id={`${TITLE_INPUT_ID}-error`} className="song-title-error" role="status">
          Enter a title to save this song.
        </div>
      )}
      <StatusLine
        text={shownLyrics}
        editor={editorPrefs}
        saveState={saveState}
        bpm={song.bpm}
        songKey={song.key}
        genre={song.genre}
      />
      {hasSong && !isDraft && (
        <Metronome
          compact
          settings={metronomeSettings}
          onSettingsChange={onMetronomeChange}
          autoStartKey={metronomeAutoStart}
        />
      )}
      <div
        className={dropTarget ? 'editor-textarea-wrapper drop-target' : 'editor-textarea-wrapper'}
        {...dragHandlers}
      >
        {dropTarget && <div className="drop-target-caption">Drop to import file</div>}
        <DictationLayers
          dictation={dictation}
          textarea={areaElement}
          cursorPosition={lastCaretValue < 0 ? lyrics.length : lastCaretValue}
        />
        <InlineSuggestionPopover
          candidates={inline.candidates}
          isLoading={inline.isLoading}
          selectedIndex={inlineSelected}
          textarea={areaElement}
          anchorPos={inline.candidates.length > 0 ? inline.anchorPos : (areaElement?.selectionStart ?? 0)}
          visible={popoverVisible}
          onSelect={acceptInline}
          onHover={(index) => setInlinePick({ of: inline.candidates, index })}
        />
        {marks.gutter}
        {editorPrefs.currentLineHighlight && (
          <div ref={barRef} className="current-line-highlight" style={{ left: gutterPx }} />
        )}
        <textarea
          ref={bindArea}
          className={areaClass}
          aria-label="Lyrics editor"
          placeholder={hasSong ? 'Write your lyrics here...' : 'Click "New Song" to start writing'}
          disabled={!hasSong}
          spellCheck={general.spellCheck}
          lang={general.spellCheckLanguage}
          autoCapitalize={general.autoCapitalize ? 'sentences' : 'off'}
          style={areaStyle}
          value={lyrics}
          onChange={onChange}
          onKeyDown={onKeyDown}
          onKeyUp={onKeyUp}
          onSelect={onSelect}
          onMouseUp={(event) => recordCaret(event.currentTarget)}
          onScroll={marks.onScroll}
          onContextMenu={wordMenu.onContextMenu}
        />
        {marks.overlay}
        <AutocompleteDropdown
          suggestions={completion.list.items}
          selectedIndex={completion.list.selectedIndex}
          position={completion.list.position}
          onSelect={completion.accept}
        />
        {wordMenu.layers}
      </div>
    </div>
  );
}
