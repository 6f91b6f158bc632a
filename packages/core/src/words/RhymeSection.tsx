// A section of the rhyme panel (header, rows or syllable groups, footers), the flat list and the AI section.
import { Bookmark, BookmarkCheck, Check, ChevronDown, Copy, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { plural, SHOW_MORE_STEP } from './rhyme-panel-model';
import type { RhymeResult } from './results';
import { copyText, RhymeResultRow } from './RhymeResultRow';
import type { RhymeSection as Section } from './sections';

import './words.css';

export interface RowSettings {
  showDefinitions: boolean;
  showSyllables: boolean;
  showConfidence: boolean;
  showTypeLabel: boolean;
}

interface Rows {
  rowSettings: RowSettings;
  isSaved(word: string): boolean;
  onSave(word: string): void;
}

interface Obscure {
  revealObscure: boolean;
  onRevealObscure(key: string): void;
  onHideObscureAgain(key: string): void;
}

function ResultRows({ results, rowSettings, isSaved, onSave }: Rows & { results: RhymeResult[] }) {
  return results.map((result, i) => (
    <div key={`${result.rhymeType}:${result.word}:${i}`} className="rhyme-result-wrapper">
      <RhymeResultRow
        result={result}
        variant="full"
        {...rowSettings}
        isSaved={isSaved(result.word)}
        onSave={onSave}
      />
    </div>
  ));
}

function ObscureFooter({
  section,
  revealObscure,
  onRevealObscure,
  onHideObscureAgain,
}: Obscure & { section: Section }) {
  if (section.hiddenCount === 0) return null;
  return (
    <div className="rhyme-obscure-footer">
      {revealObscure ? (
        <>
          Obscure words shown for this search.{' '}
          <button
            type="button"
            className="rhyme-obscure-link"
            onClick={() => onHideObscureAgain(section.key)}
          >
            hide again
          </button>
        </>
      ) : (
        <>
          {`${section.hiddenCount} obscure ${plural(section.hiddenCount, 'word')} hidden ·`}{' '}
          <button
            type="button"
            className="rhyme-obscure-link"
            data-testid="rhyme.obscure.reveal"
            onClick={() => onRevealObscure(section.key)}
          >
            show
          </button>
        </>
      )}
    </div>
  );
}

function Header(props: {
  title: string;
  count: number;
  collapsed: boolean;
  copied: boolean;
  loading?: boolean;
  onToggle(): void;
  onCopyAll(): void;
}) {
  return (
    <div className="rhyme-section-header" data-testid="rhyme.section.header">
      <button
        type="button"
        className="rhyme-section-header-toggle"
        aria-expanded={!props.collapsed}
        onClick={props.onToggle}
      >
        <ChevronDown size={14} className={props.collapsed ? 'rhyme-chevron-collapsed' : undefined} />
        <span className="rhyme-section-title">
          {props.title}
          {props.loading && <Loader2 size={12} className="rhyme-spinner-inline" aria-hidden="true" />}
        </span>
        <span className="rhyme-section-count">{props.count}</span>
      </button>
      <button
        type="button"
        className="rhyme-section-copy-all"
        data-testid="rhyme.section.copy-all"
        onClick={props.onCopyAll}
      >
        {props.copied ? 'Copied' : 'Copy all'}
      </button>
    </div>
  );
}

export interface RhymeSectionProps extends Rows, Obscure {
  section: Section;
  collapsed: boolean;
  onToggleCollapse(key: string): void;
  onCopyAll(key: string, text: string): void;
  copied: boolean;
  hasMore: boolean;
  onShowMore(key: string): void;
  onShowAll(key: string): void;
}

export function RhymeSectionView(props: RhymeSectionProps) {
  const { section } = props;
  return (
    <section className="rhyme-section">
      <Header
        title={section.title}
        count={section.results.length}
        collapsed={props.collapsed}
        copied={props.copied}
        onToggle={() => props.onToggleCollapse(section.key)}
        onCopyAll={() => props.onCopyAll(section.key, section.results.map((r) => r.word).join('\n'))}
      />
      {!props.collapsed && (
        <div className="rhyme-section-body">
          {section.syllableGroups ? (
            section.syllableGroups.map((group) => (
              <div key={group.syllables} className="rhyme-syllable-group">
                <div className="rhyme-syllable-subheader">{`${group.syllables} ${plural(group.syllables, 'syllable')}`}</div>
                <ResultRows results={group.results} {...props} />
              </div>
            ))
          ) : (
            <ResultRows results={section.results} {...props} />
          )}
          <ObscureFooter {...props} />
          {props.hasMore && (
            <div className="rhyme-paging-footer">
              <button
                type="button"
                className="rhyme-paging-link"
                data-testid="rhyme.paging.show-more"
                aria-label={`Show ${SHOW_MORE_STEP} more ${section.title} results`}
                onClick={() => props.onShowMore(section.key)}
              >
                Show more
              </button>
              <button
                type="button"
                className="rhyme-paging-link"
                data-testid="rhyme.paging.show-all"
                aria-label={`Show all ${section.title} results`}
                onClick={() => props.onShowAll(section.key)}
              >
                Show all
              </button>
            </div>
          )}
        </div>
      )}
    </section>
  );
}

export function RhymeFlatList(props: Rows & Obscure & { section: Section }) {
  return (
    <div className="rhyme-section-body">
      <ResultRows results={props.section.results} {...props} />
      <ObscureFooter {...props} />
    </div>
  );
}

const AI_COPIED_MS = 1500;
const AI_COPY_FAILED_MS = 2500;

function AiWord({ word, saved, onSave }: { word: string; saved: boolean; onSave(word: string): void }) {
  const [copy, setCopy] = useState<'idle' | 'copied' | 'error'>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const doCopy = async () => {
    const ok = await copyText(word.trim());
    clearTimeout(timer.current);
    setCopy(ok ? 'copied' : 'error');
    timer.current = setTimeout(() => setCopy('idle'), ok ? AI_COPIED_MS : AI_COPY_FAILED_MS);
  };
  return (
    <div className="rhyme-ai-suggestion-item" data-testid="rhyme.ai.item">
      <span className="rhyme-ai-suggestion-word">{word}</span>
      <span className="rhyme-ai-suggestion-actions">
        <button
          type="button"
          className="rhyme-ai-suggestion-action"
          data-testid="rhyme.ai.copy"
          aria-label={`Copy ${word}`}
          title={copy === 'error' ? "Couldn't copy — try again" : `Copy "${word}"`}
          onClick={() => void doCopy()}
        >
          {copy === 'copied' ? <Check size={14} /> : <Copy size={14} />}
        </button>
        <button
          type="button"
          className={`rhyme-ai-suggestion-action${saved ? ' rhyme-ai-suggestion-action-saved' : ''}`}
          data-testid="rhyme.ai.bank"
          aria-pressed={saved}
          aria-label={saved ? `${word} saved to Word Bank` : `Save ${word} to Word Bank`}
          title={saved ? 'Saved to Word Bank' : 'Save to Word Bank'}
          onClick={() => onSave(word)}
        >
          {saved ? <BookmarkCheck size={14} /> : <Bookmark size={14} />}
        </button>
      </span>
      <span className="rhyme-ai-sr-only" aria-live="polite">
        {copy === 'copied' ? `Copied ${word}` : copy === 'error' ? `Couldn't copy ${word}` : ''}
      </span>
    </div>
  );
}

export interface AiSectionProps {
  words: string[];
  loading: boolean;
  collapsed: boolean;
  onToggleCollapse(): void;
  onCopyAll(): void;
  copied: boolean;
  isSaved(word: string): boolean;
  onSave(word: string): void;
}

export function AiSection(props: AiSectionProps) {
  return (
    <section className="rhyme-section">
      <Header
        title="AI Suggestions "
        count={props.words.length}
        collapsed={props.collapsed}
        copied={props.copied}
        loading={props.loading}
        onToggle={props.onToggleCollapse}
        onCopyAll={props.onCopyAll}
      />
      {!props.collapsed && (
        <div className="rhyme-section-body">
          {props.words.map((word) => (
            <AiWord key={word} word={word} saved={props.isSaved(word)} onSave={props.onSave} />
          ))}
        </div>
      )}
    </section>
  );
}
