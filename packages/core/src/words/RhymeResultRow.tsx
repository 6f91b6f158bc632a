// One rhyme result: word, badges, definition, and copy, bank and expand actions, with its own keys.
import { Bookmark, BookmarkCheck, Check, ChevronRight, Copy } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';

import { buildRhymeRowVM, RHYME_TYPE_LABELS, type RhymeResult } from './results';
import { findRhymeShortcut } from './shortcuts';

import './words.css';

export interface RhymeResultRowProps {
  result: RhymeResult;
  variant: 'full' | 'compact';
  showDefinitions: boolean;
  showSyllables: boolean;
  showConfidence: boolean;
  showTypeLabel: boolean;
  isSaved: boolean;
  onSave(word: string): void;
  onSelect?: (word: string) => void;
}

const COPIED_MS = 1500;
const COPY_FAILED_MS = 600;

type CopyState = 'idle' | 'copied' | 'error';

/** Writes a word to the clipboard; resolves false when the write fails or throws. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function RhymeResultRow(props: RhymeResultRowProps) {
  const { result, variant, showDefinitions, showSyllables, showConfidence, showTypeLabel, isSaved } = props;
  const vm = buildRhymeRowVM(result, { showDefinitions });
  const [expanded, setExpanded] = useState(false);
  const [copy, setCopy] = useState<CopyState>('idle');
  const [live, setLive] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const showPos = showDefinitions && vm.posLabel !== undefined;
  const showGloss = showDefinitions && vm.gloss !== undefined;
  const twoLine = variant === 'full' && (showPos || showGloss);
  const expandable = twoLine && (vm.gloss?.endsWith('…') ?? false);

  const doCopy = async () => {
    const word = result.word.trim();
    const ok = await copyText(word);
    clearTimeout(timer.current);
    setCopy(ok ? 'copied' : 'error');
    setLive(ok ? `Copied ${word}` : `Couldn't copy ${word}`);
    timer.current = setTimeout(
      () => {
        setCopy('idle');
        setLive('');
      },
      ok ? COPIED_MS : COPY_FAILED_MS,
    );
  };
  const activate = () => {
    if (variant === 'full') void doCopy();
    else props.onSelect?.(result.word);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === ' ' || event.key === 'Spacebar') {
      event.preventDefault();
      activate();
      return;
    }
    const action = findRhymeShortcut(event.key)?.action;
    if (action === 'insertOrCopy') activate();
    else if (action === 'copy') void doCopy();
    else if (action === 'bank') props.onSave(result.word);
    else if (action === 'expand' && expandable) setExpanded((e) => !e);
    else return;
    event.preventDefault();
  };

  const highlight = vm.tailHighlight;
  const label = highlight
    ? `Rhyme result ${result.word}, ${highlight.syllableCount}-syllable match`
    : `Rhyme result ${result.word}`;
  const fullGloss = expanded && result.definition ? result.definition : vm.gloss;

  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={label}
      data-testid="rhyme.result.item"
      data-rhyme-type={result.rhymeType}
      className={`rhyme-row ${variant === 'full' ? 'rhyme-row-full' : 'rhyme-row-compact'} ${
        twoLine ? 'rhyme-row-two-line' : 'rhyme-row-one-line'
      }`}
      onClick={activate}
      onKeyDown={onKeyDown}
    >
      <div className="rhyme-row-primary-line">
        <span className="rhyme-row-word">
          {highlight ? (
            <>
              {result.word.slice(0, highlight.charStart)}
              <span className="rhyme-row-word-tail-highlight">{result.word.slice(highlight.charStart)}</span>
            </>
          ) : (
            result.word
          )}
        </span>
        {showSyllables && <span className="rhyme-row-syllable-badge">{vm.syllableLabel}</span>}
        {showSyllables && highlight && (
          <span className="rhyme-row-multi-match-badge">{`${highlight.syllableCount}-syl match`}</span>
        )}
        {variant === 'full' && showTypeLabel && (
          <span className="rhyme-row-type-label">{RHYME_TYPE_LABELS[result.rhymeType]}</span>
        )}
      </div>
      {twoLine && (
        <div className={`rhyme-row-secondary-line${expanded ? ' rhyme-row-secondary-line-expanded' : ''}`}>
          {showPos && <span className="rhyme-row-pos">{vm.posLabel}</span>}
          {showGloss && <span className="rhyme-row-gloss">{fullGloss}</span>}
        </div>
      )}
      <div className="rhyme-row-right-cluster">
        {showConfidence && <span className="rhyme-row-confidence">{`${vm.confidencePct}%`}</span>}
        <span className="rhyme-row-actions">
          {expandable && (
            <button
              type="button"
              className="rhyme-row-action-btn"
              data-testid="rhyme.row.expand"
              aria-label={
                expanded
                  ? `Collapse definition for ${result.word}`
                  : `Show full definition for ${result.word}`
              }
              aria-expanded={expanded}
              title={expanded ? 'Show less' : 'Show full definition'}
              onClick={(event: MouseEvent) => {
                event.stopPropagation();
                setExpanded((e) => !e);
              }}
            >
              <ChevronRight size={14} className={expanded ? 'rhyme-row-chevron-expanded' : undefined} />
            </button>
          )}
          <button
            type="button"
            className={`rhyme-row-action-btn${copy === 'error' ? ' rhyme-row-action-btn-shake' : ''}`}
            data-testid="rhyme.row.copy"
            aria-label={`Copy ${result.word}`}
            title={copy === 'error' ? "Couldn't copy — try again" : `Copy "${result.word}"`}
            onClick={(event: MouseEvent) => {
              event.stopPropagation();
              void doCopy();
            }}
          >
            {copy === 'copied' ? <Check size={14} /> : <Copy size={14} />}
          </button>
          <button
            type="button"
            className={`rhyme-row-action-btn${isSaved ? ' rhyme-row-action-btn-saved' : ''}`}
            data-testid="rhyme.row.bank"
            aria-pressed={isSaved}
            aria-label={isSaved ? `${result.word} saved to Word Bank` : `Save ${result.word} to Word Bank`}
            title={isSaved ? 'Saved to Word Bank' : 'Save to Word Bank'}
            onClick={(event: MouseEvent) => {
              event.stopPropagation();
              props.onSave(result.word);
            }}
          >
            {isSaved ? <BookmarkCheck size={14} /> : <Bookmark size={14} />}
          </button>
        </span>
      </div>
      <span className="rhyme-row-sr-only" aria-live="polite">
        {live}
      </span>
    </div>
  );
}
