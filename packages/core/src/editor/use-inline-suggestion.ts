// Inline AI suggestions for the line at the caret: asked on Tab, or after a pause in typing; only the latest
// request may set candidates, and every change aborts the one on its way. After an accept or a dismiss no
// prefetch starts for a while, so that the next keys are the user's own.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { parseProcedureResult } from '../api';
import { inlineRequest, inlineSuggestionContext, type InlineMode } from './inline-context';
import type { ServiceUtils } from './use-service-utils';

export const INLINE_COOLDOWN_MS = 1500;
export const INLINE_CANDIDATES = 3;

export interface InlineSuggestionOptions {
  lyrics: string;
  cursorPos: number;
  selectionEnd: number;
  enabled: boolean;
  delayMs: number;
  prefetchEnabled: boolean;
  suppressed: boolean;
  songMetadata: { genre?: string | null; key?: string | null; bpm?: number | null };
  tone: string;
  songId?: string | null;
  utils: ServiceUtils | null;
}

/** The text and selection to ask for, when the caller has fresher ones than the last render. */
export interface InlineAt {
  text: string;
  start: number;
  end: number;
}

export interface InlineSuggestion {
  candidates: readonly string[];
  anchorPos: number;
  anchorMode: InlineMode | null;
  isLoading: boolean;
  request(at?: InlineAt): boolean;
  buildInsertion(index: number): { text: string; caret: number } | null;
  notifyTyped(): void;
  dismiss(): void;
}

interface Shown {
  candidates: readonly string[];
  anchorPos: number;
  anchorMode: InlineMode | null;
  partialNonBlank: boolean;
}

const NONE: Shown = { candidates: [], anchorPos: -1, anchorMode: null, partialNonBlank: false };

/** An ending follows the line's last word with one space, unless either side has one or it starts with punctuation. */
export function joinContinuation(before: string, ending: string): string {
  if (before === '' || /\s/.test(before) || /^[\s,.;:!?)\]…-]/.test(ending)) return ending;
  return ` ${ending}`;
}

export function useInlineSuggestion(options: InlineSuggestionOptions): InlineSuggestion {
  const [shown, setShown] = useState<Shown>(NONE);
  const [isLoading, setLoading] = useState(false);
  const shownRef = useRef<Shown>(NONE);
  const current = useRef<AbortController | null>(null);
  /** What the request on its way was asked for: a render of that same text and caret is no change. */
  const askedFor = useRef<InlineAt | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const typed = useRef(0);
  const typedSeen = useRef(0);
  const coolUntil = useRef(0);
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });

  const show = useCallback((next: Shown) => {
    if (shownRef.current === next) return;
    shownRef.current = next;
    setShown(next);
  }, []);
  const clearCandidates = useCallback(() => {
    if (shownRef.current !== NONE) show(NONE);
  }, [show]);

  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    if (current.current) {
      current.current.abort();
      current.current = null;
      setLoading(false);
    }
  }, []);

  const request = useCallback(
    (at?: InlineAt): boolean => {
      const o = latest.current;
      const text = at?.text ?? o.lyrics;
      const start = at?.start ?? o.cursorPos;
      const end = at?.end ?? o.selectionEnd;
      if (!o.enabled || o.suppressed || !o.utils) return false;
      const context = inlineSuggestionContext(text, start, end);
      if (!context) return false;
      cancel();
      const controller = new AbortController();
      current.current = controller;
      askedFor.current = { text, start, end };
      setLoading(true);
      const input = inlineRequest({
        text,
        caret: start,
        context,
        song: o.songMetadata,
        tone: o.tone,
        songId: o.songId,
      });
      o.utils.client.ai.suggestLine
        .mutate(input, { signal: controller.signal })
        .then((answer) => {
          if (current.current !== controller) return;
          const { suggestions } = parseProcedureResult('ai.suggestLine', answer);
          const usable = suggestions.filter((s) => s.trim() !== '').slice(0, INLINE_CANDIDATES);
          if (usable.length === 0) return;
          show({
            candidates: usable,
            anchorPos: start,
            anchorMode: context.mode,
            partialNonBlank: context.partialLine.trim() !== '',
          });
        })
        .catch(() => {
          // Failures and aborts show nothing; the editor goes on.
        })
        .finally(() => {
          if (current.current !== controller) return;
          current.current = null;
          setLoading(false);
        });
      return true;
    },
    [cancel, show],
  );

  const end = useCallback(() => {
    cancel();
    clearCandidates();
    coolUntil.current = Date.now() + INLINE_COOLDOWN_MS;
    typedSeen.current = typed.current;
  }, [cancel, clearCandidates]);

  const buildInsertion = useCallback(
    (index: number) => {
      const now = shownRef.current;
      const candidate = now.candidates[index];
      if (candidate === undefined) return null;
      const text =
        now.anchorMode === 'next-line'
          ? now.partialNonBlank
            ? `\n${candidate}`
            : candidate
          : joinContinuation(latest.current.lyrics.charAt(now.anchorPos - 1), candidate);
      const insertion = { text, caret: now.anchorPos + text.length };
      end();
      return insertion;
    },
    [end],
  );

  const notifyTyped = useCallback(() => {
    typed.current += 1;
  }, []);

  // Any change of the text, the caret or the switches starts over; a prefetch follows only typing.
  const { lyrics, cursorPos, selectionEnd, enabled, suppressed, prefetchEnabled, delayMs } = options;
  useEffect(() => {
    const asked = askedFor.current;
    const unchanged =
      current.current !== null &&
      asked !== null &&
      asked.text === lyrics &&
      asked.start === cursorPos &&
      asked.end === selectionEnd;
    if (unchanged) {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    } else cancel();
    const userTyped = typed.current !== typedSeen.current;
    typedSeen.current = typed.current;
    if (!enabled || suppressed || !inlineSuggestionContext(lyrics, cursorPos, selectionEnd)) {
      clearCandidates();
      return;
    }
    if (cursorPos !== shownRef.current.anchorPos) clearCandidates();
    if (prefetchEnabled && userTyped && Date.now() >= coolUntil.current)
      timer.current = setTimeout(() => {
        timer.current = null;
        request();
      }, delayMs);
  }, [
    lyrics,
    cursorPos,
    selectionEnd,
    enabled,
    suppressed,
    prefetchEnabled,
    delayMs,
    cancel,
    clearCandidates,
    request,
  ]);

  useEffect(() => cancel, [cancel]);

  return {
    candidates: shown.candidates,
    anchorPos: shown.anchorPos,
    anchorMode: shown.anchorMode,
    isLoading,
    request,
    buildInsertion,
    notifyTyped,
    dismiss: end,
  };
}
