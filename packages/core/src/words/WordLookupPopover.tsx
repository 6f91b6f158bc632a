// Rhymes and synonyms of a word from the editor's word menu; a pick goes back to the editor.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import type { RhymeResult } from './results';
import { useWordLookup, type WordPick } from './use-word-lookup';

import './words.css';

export interface WordLookupPopoverProps {
  word: string;
  onSelectResult(pick: WordPick): void;
  onClose(): void;
  maxHeight?: string;
}

const CATEGORIES = [
  ['perfect', 'Perfect Rhymes', ''],
  ['near', 'Near Rhymes', ' near'],
  ['assonance', 'Assonance', ' assonance'],
] as const;

const percent = (confidence: number) => Math.round(confidence * 100);

export function WordLookupPopover({ word, onSelectResult, onClose, maxHeight }: WordLookupPopoverProps) {
  const lookup = useWordLookup(word);
  const [tab, setTab] = useState<'rhymes' | 'synonyms'>('rhymes');
  const ref = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !ref.current?.contains(event.target)) onCloseRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCloseRef.current();
    };
    // A frame later, so the press that opened the popover does not close it.
    const frame = requestAnimationFrame(() => document.addEventListener('mousedown', onMouseDown));
    document.addEventListener('keydown', onKeyDown);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, []);

  const style = maxHeight ? { maxHeight } : undefined;
  if (!word) {
    return (
      <div ref={ref} className="wlp-panel wlp-empty" style={style}>
        <span className="wlp-text-muted">Select a word to see rhymes and synonyms</span>
      </div>
    );
  }
  if (lookup.isLoading) {
    return (
      <div ref={ref} className="wlp-panel wlp-loading" style={style}>
        <span className="wlp-spinner" aria-hidden="true" />
        {`Looking up \u201c${word}\u201d...`}
      </div>
    );
  }
  if (lookup.error) {
    return (
      <div ref={ref} className="wlp-panel wlp-error" style={style}>
        <span className="wlp-error-message">{lookup.error}</span>
      </div>
    );
  }
  if (!lookup.hasData) {
    return (
      <div ref={ref} className="wlp-panel wlp-empty" style={style}>
        {`No results found for \u201c${word}\u201d`}
      </div>
    );
  }

  const { rhymes, synonyms } = lookup;
  const rhymeCount = rhymes
    ? rhymes.perfect.length + rhymes.near.length + rhymes.assonance.length
    : undefined;
  const item = (result: RhymeResult, extra: string) => (
    <button
      key={`${result.rhymeType}:${result.word}`}
      type="button"
      className={`wlp-result-item${extra}`}
      title={`${result.syllables} syllables, confidence: ${percent(result.confidence)}%`}
      onClick={() => onSelectResult({ word: result.word, type: 'rhyme' })}
    >
      <span className="wlp-word">{result.word}</span>
      <span className="wlp-syllables">{`${result.syllables}s`}</span>
      <span className="wlp-confidence">{`${percent(result.confidence)}%`}</span>
    </button>
  );

  return (
    <div ref={ref} className="wlp-panel" style={style} role="dialog" aria-label={`Look up ${word}`}>
      <div className="wlp-header">
        <span className="wlp-header-word">{word}</span>
        <button type="button" className="wlp-close-btn" title="Close" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
      <div className="wlp-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'rhymes'}
          className={`wlp-tab-button${tab === 'rhymes' ? ' active' : ''}`}
          onClick={() => setTab('rhymes')}
        >
          Rhymes
          {rhymeCount !== undefined && <span className="wlp-badge">{rhymeCount}</span>}
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'synonyms'}
          className={`wlp-tab-button${tab === 'synonyms' ? ' active' : ''}`}
          onClick={() => setTab('synonyms')}
        >
          Synonyms
          {synonyms && <span className="wlp-badge">{synonyms.words.length}</span>}
        </button>
      </div>
      <div className="wlp-tab-content" style={{ maxHeight: 'calc(100% - 80px)' }}>
        {tab === 'rhymes' ? (
          rhymes ? (
            <>
              <span className="wlp-source-badge">{rhymes.source.toUpperCase()}</span>
              {CATEGORIES.map(([key, heading, extra]) =>
                rhymes[key].length > 0 ? (
                  <div key={key} className="wlp-rhyme-category">
                    <h4>{heading}</h4>
                    <div className="wlp-result-list">{rhymes[key].map((r) => item(r, extra))}</div>
                  </div>
                ) : null,
              )}
            </>
          ) : (
            <div className="wlp-empty-state">No rhyme data</div>
          )
        ) : synonyms && synonyms.words.length > 0 ? (
          <div className="wlp-synonym-content">
            <div className="wlp-result-list">
              {synonyms.words.map((synonym) => (
                <button
                  key={synonym}
                  type="button"
                  className="wlp-result-item synonym"
                  onClick={() => onSelectResult({ word: synonym, type: 'synonym' })}
                >
                  <span className="wlp-word">{synonym}</span>
                </button>
              ))}
            </div>
          </div>
        ) : (
          <div className="wlp-empty-state">No synonyms found</div>
        )}
      </div>
    </div>
  );
}
