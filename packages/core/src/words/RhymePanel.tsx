// The rhyme dictionary: a word's or a phrase's rhymes from the service, in sections that page, sort, group and
// filter; AI words; saves to the word bank; the account's recent searches; keyboard driven.
import { keepPreviousData } from '@tanstack/react-query';
import { AlertCircle, Loader2, RefreshCw, Search } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';

import { parseProcedureResult, trpc } from '../api';
import { usePreferences } from '../prefs';
import { rhymeRecentStorage } from '../storage/localStore';
import { addRecentSearch, clearRecentSearches, loadRecentSearches } from './recent-searches';
import { moveResultFocus, sortResults, type RhymeDepth, type RhymeResult } from './results';
import {
  aiCount,
  aiWords,
  COPIED_SECTION_MS,
  depthChipTitle,
  echoLine,
  effectiveDisplayMode,
  effectiveSort,
  hasFrequencyData,
  hasMore,
  isPagingType,
  mainLimit,
  multiLimit,
  NOTICE_MS,
  resolvedDepth,
  shownCount,
  showAll,
  showMore,
  soundsLikeLimit,
  typeCap,
  syllableCounts,
  type ExtraPageSizes,
} from './rhyme-panel-model';
import { AiSection, RhymeFlatList, RhymeSectionView, type RowSettings } from './RhymeSection';
import { copyText } from './RhymeResultRow';
import { buildMultiSections, buildWordSections } from './sections';
import { findRhymeShortcut } from './shortcuts';
import { useWordBankSaved } from './use-word-bank-saved';
import { bankSave } from './word-bank';

import './words.css';

export const SEARCH_MAX_LENGTH = 100;
const FAILED = 'Failed to load rhymes';
const DEPTHS: readonly RhymeDepth[] = ['auto', 2, 3, 4];
const EMPTY: RhymeResult[] = [];

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number']);
const isTextField = (el: Element | null) =>
  el instanceof HTMLTextAreaElement ||
  (el instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(el.type)) ||
  (el instanceof HTMLElement && el.isContentEditable);

export function RhymePanel({ accountId }: { accountId: string }) {
  const { preferences, updateSection } = usePreferences();
  const rhyme = preferences.rhyme;
  const ai = preferences.ai;
  const storage = useMemo(() => rhymeRecentStorage(accountId), [accountId]);

  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [focused, setFocused] = useState(false);
  const [recent, setRecent] = useState<string[]>(() => loadRecentSearches(storage));
  const [syllableFilter, setSyllableFilter] = useState<number | undefined>(undefined);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(() => new Set());
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [copied, setCopied] = useState<string | null>(null);
  const [extra, setExtra] = useState<ExtraPageSizes>({});
  const [mode, setMode] = useState<'word' | 'multi'>('word');
  const [depth, setDepth] = useState<RhymeDepth>('auto');
  const [notice, setNotice] = useState(false);
  const hadSpace = useRef(false);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const searchRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(
    () => () => {
      clearTimeout(noticeTimer.current);
      clearTimeout(copiedTimer.current);
    },
    [],
  );
  // eslint-disable-next-line react-hooks/set-state-in-effect
  useEffect(() => setRecent(loadRecentSearches(storage)), [storage]);

  // The search box commits after a pause; an empty box at once.
  useEffect(() => {
    const trimmed = text.trim();
    if (trimmed === '') {
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setQuery('');
      return;
    }
    const timer = setTimeout(() => setQuery(trimmed.toLowerCase()), rhyme.debouncedSearchMs);
    return () => clearTimeout(timer);
  }, [text, rhyme.debouncedSearchMs]);

  // A new query or depth starts the filters and paging afresh; every committed query is remembered.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setSyllableFilter(undefined);
    setRevealed(new Set());
    setExtra({});
  }, [query, depth]);
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (query !== '') setRecent(addRecentSearch(storage, query));
  }, [query, storage]);

  const prefs = {
    useCmuDictionary: rhyme.useCmuDictionary,
    useDatamuseApi: rhyme.useDatamuseApi,
    cacheResults: rhyme.cacheResults,
    cacheExpiryHours: rhyme.cacheExpiryHours,
  };
  const sourceOn = rhyme.useCmuDictionary || rhyme.useDatamuseApi;
  const aiActive = ai.enabled && ai.autoRhymeSuggestions;
  const word = mode === 'word';

  // A sort other than relevance orders the whole list, so the whole list (up to the cap) is asked for.
  const wholeList = rhyme.sortOrder !== 'relevance';
  const main = trpc.rhyme.getAllSuggestionsWithFallback.useQuery(
    {
      word: query,
      prefs,
      limit: wholeList
        ? Math.max(mainLimit(rhyme, extra), Math.min(500, Math.max(1, typeCap(rhyme))))
        : mainLimit(rhyme, extra),
    },
    {
      enabled: word && query !== '' && sourceOn,
      placeholderData: keepPreviousData,
      select: (answer) => parseProcedureResult('rhyme.getAllSuggestionsWithFallback', answer),
    },
  );
  const soundsRuns = word && query.length >= 2 && rhyme.useDatamuseApi;
  const sounds = trpc.rhyme.getSoundsLike.useQuery(
    { word: query, limit: wholeList ? 50 : soundsLikeLimit(rhyme, extra), prefs },
    {
      enabled: soundsRuns,
      placeholderData: keepPreviousData,
      select: (answer) => parseProcedureResult('rhyme.getSoundsLike', answer),
    },
  );
  const multi = trpc.rhyme.findMultiSyllable.useQuery(
    { word: query, syllables: depth, limit: multiLimit(rhyme), prefs },
    {
      enabled: !word && query !== '' && sourceOn,
      placeholderData: keepPreviousData,
      select: (answer) => parseProcedureResult('rhyme.findMultiSyllable', answer),
    },
  );
  const aiQuery = trpc.ai.aiRhymes.useQuery(
    {
      word: query,
      count: aiCount(rhyme),
      ...(ai.preferredLanguage ? { preferredLanguage: ai.preferredLanguage } : {}),
    },
    {
      enabled: word && query !== '' && aiActive,
      retry: false,
      select: (answer) => parseProcedureResult('ai.aiRhymes', answer),
    },
  );

  const bank = useWordBankSaved();
  const utils = trpc.useUtils();
  const save = trpc.wordbank.create.useMutation();
  const onSave = (saved: string) =>
    save.mutate(bankSave(saved, 'rhyme', query), {
      onSuccess: () => {
        void utils.wordbank.list.invalidate();
        bank.markSaved(saved);
      },
    });

  // The lists on show (word mode): each whole answer sorted, then cut to its shown count, so a sort orders the
  // whole list and a page further shows what follows in that order; the totals are the whole answers.
  const answer = main.data;
  const totals = {
    perfect: answer?.perfect ?? EMPTY,
    near: answer?.near ?? EMPTY,
    assonance: answer?.assonance ?? EMPTY,
    'sounds-like': sounds.data ?? EMPTY,
  };
  const frequencyData = hasFrequencyData([
    totals.perfect,
    totals.near,
    totals.assonance,
    totals['sounds-like'],
  ]);
  const sortOrder = effectiveSort(mode, rhyme.sortOrder, frequencyData);
  const page = (key: keyof typeof totals) =>
    sortResults(totals[key], sortOrder).slice(0, shownCount(rhyme, extra, key));
  const shown = {
    perfect: page('perfect'),
    near: page('near'),
    assonance: page('assonance'),
    'sounds-like': page('sounds-like'),
  };
  const shownLists = [shown.perfect, shown.near, shown.assonance, shown['sounds-like']];
  const displayMode = effectiveDisplayMode(rhyme.displayMode);
  const counts = syllableCounts(shownLists);
  const sections = word
    ? buildWordSections({
        perfect: shown.perfect,
        near: shown.near,
        assonance: shown.assonance,
        soundsLike: shown['sounds-like'],
        syllableFilter,
        displayMode,
        sortOrder,
        hideObscureWords: rhyme.hideObscureWords,
        revealedSections: revealed,
      })
    : buildMultiSections({
        results: multi.data?.results ?? EMPTY,
        resolvedSyllables: resolvedDepth(depth, multi.data?.syllables),
        sortOrder,
        hideObscureWords: rhyme.hideObscureWords,
        revealedSections: revealed,
      });
  const ai_words =
    word && aiActive && query !== '' ? aiWords(aiQuery.data?.rhymes, shownLists, aiCount(rhyme)) : [];
  const aiLoading = word && aiActive && query !== '' && aiQuery.isLoading;

  const mainFailed = word && (main.isError || main.data?.source === 'error');
  const soundsFailed = word && sounds.isError;
  const multiFailed = !word && multi.isError;
  const banner = word
    ? mainFailed || soundsFailed
      ? (main.error?.message ?? sounds.error?.message ?? FAILED)
      : null
    : multiFailed
      ? (multi.error?.message ?? FAILED)
      : null;
  const retry = () => {
    if (word) {
      if (mainFailed) void main.refetch();
      if (soundsFailed) void sounds.refetch();
    } else void multi.refetch();
  };
  const firstLoad =
    query !== '' && (word ? main.isLoading || (soundsRuns && sounds.isLoading) : multi.isLoading);
  const fetching = word ? main.isFetching || (soundsRuns && sounds.isFetching) : multi.isFetching;
  const nothing =
    query !== '' &&
    !firstLoad &&
    banner === null &&
    sections.length === 0 &&
    (!word || (!aiLoading && ai_words.length === 0));
  const knownCount = !multi.isPlaceholderData ? multi.data?.querySyllableCount : undefined;

  const onTextChange = (value: string) => {
    setText(value);
    const hasSpace = value.includes(' ');
    if (hasSpace && !hadSpace.current && mode === 'word') {
      setMode('multi');
      setNotice(true);
      clearTimeout(noticeTimer.current);
      noticeTimer.current = setTimeout(() => setNotice(false), NOTICE_MS);
    }
    hadSpace.current = hasSpace;
  };
  // A chip is a search typed at once: a phrase switches to multi-syllable mode as typing it would.
  const pickRecent = (entry: string) => {
    onTextChange(entry);
    setQuery(entry.trim().toLowerCase());
  };
  const copyAll = async (key: string, all: string) => {
    if (!(await copyText(all))) return;
    clearTimeout(copiedTimer.current);
    setCopied(key);
    copiedTimer.current = setTimeout(() => setCopied(null), COPIED_SECTION_MS);
  };
  const toggle = (set: ReadonlySet<string>, key: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(key);
    else next.delete(key);
    return next;
  };

  // "Escape" and "/" bring the focus back to the search box from anywhere in the page, but not from behind an
  // open dialog nor out of another text field, where they are the field's own keys.
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (findRhymeShortcut(event.key)?.action !== 'focusSearchInput') return;
      if (event.key === '/' && document.activeElement === searchRef.current) return;
      if (document.querySelector('[aria-modal="true"], dialog[open]')) return;
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('[role="dialog"], [role="alertdialog"], dialog')) return;
      if (target !== searchRef.current && isTextField(target)) return;
      if (event.defaultPrevented && event.key === 'Escape') return;
      event.preventDefault();
      searchRef.current?.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'ArrowDown') return;
    event.preventDefault();
    moveResultFocus(listRef.current, 1);
  };
  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const action = findRhymeShortcut(event.key)?.action;
    if (action !== 'moveFocusDown' && action !== 'moveFocusUp') return;
    event.preventDefault();
    moveResultFocus(listRef.current, action === 'moveFocusDown' ? 1 : -1);
  };

  const rowSettings: RowSettings = {
    showDefinitions: rhyme.showDefinitions,
    showSyllables: rhyme.showSyllableCount,
    showConfidence: rhyme.showConfidenceScores,
    showTypeLabel: rhyme.showRhymeTypeLabels,
  };
  const shared = {
    rowSettings,
    isSaved: bank.isSaved,
    onSave,
    onRevealObscure: (key: string) => setRevealed((r) => toggle(r, key, true)),
    onHideObscureAgain: (key: string) => setRevealed((r) => toggle(r, key, false)),
  };

  const echo = !word && multi.data && !multi.isLoading ? echoLine(query, multi.data) : null;

  return (
    <div className="rhyme-panel rhyme-panel-dictionary">
      <h2 className="rhyme-panel-heading">Rhyme Dictionary</h2>
      <div className="rhyme-search-row">
        <Search size={16} aria-hidden="true" />
        <input
          ref={searchRef}
          type="text"
          value={text}
          maxLength={SEARCH_MAX_LENGTH}
          placeholder="Enter a word..."
          aria-label="Search for rhymes"
          data-testid="rhyme.search.input"
          onChange={(event) => onTextChange(event.target.value)}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          onKeyDown={onSearchKey}
        />
        {fetching && <Loader2 size={16} className="rhyme-spinner" aria-hidden="true" />}
      </div>
      <div className="rhyme-mode-toggle" data-testid="rhyme.mode.toggle">
        <button
          type="button"
          aria-pressed={word}
          className={word ? 'rhyme-mode-toggle-button-active' : undefined}
          title="Find single-word rhymes for your word"
          onClick={() => {
            setMode('word');
            clearTimeout(noticeTimer.current);
            setNotice(false);
          }}
        >
          Word
        </button>
        <button
          type="button"
          aria-pressed={!word}
          className={!word ? 'rhyme-mode-toggle-button-active' : undefined}
          title="Match several trailing syllables — best for multi-word and phrase rhymes"
          onClick={() => setMode('multi')}
        >
          Multi-syllable
        </button>
      </div>
      {notice && (
        <div className="rhyme-auto-switch-notice" role="status" data-testid="rhyme.multi.auto-switch-notice">
          Switched to multi-syllable mode — phrase rhymes need it.
        </div>
      )}
      {focused && text === '' && recent.length > 0 && (
        <div className="rhyme-recent">
          {recent.map((entry) => (
            <button
              key={entry}
              type="button"
              className="rhyme-recent-chip"
              data-testid="rhyme.history.chip"
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pickRecent(entry)}
            >
              {entry}
            </button>
          ))}
          <button
            type="button"
            className="rhyme-recent-clear"
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => {
              clearRecentSearches(storage);
              setRecent([]);
            }}
          >
            Clear recent
          </button>
        </div>
      )}
      <div className="rhyme-controls-row">
        <label className="rhyme-control-label" title="Change the order results are listed in">
          Sort
          <select
            className="rhyme-select"
            data-testid="rhyme.controls.sort"
            value={sortOrder}
            onChange={(event) =>
              updateSection('rhyme', { sortOrder: event.target.value as typeof rhyme.sortOrder })
            }
          >
            <option value="relevance">Relevance</option>
            <option
              value="frequency"
              disabled={word && !frequencyData}
              title={word && !frequencyData ? 'No frequency data for these results (CMU-only)' : undefined}
            >
              Frequency
            </option>
            <option
              value="syllables"
              disabled={!word}
              title={
                !word
                  ? 'Not meaningful in Multi-syllable mode — each group already shares one syllable count'
                  : undefined
              }
            >
              Syllables
            </option>
            <option value="alphabetical">Alphabetical</option>
          </select>
        </label>
        {word && (
          <label className="rhyme-control-label" title="Group results by rhyme type or by syllable count">
            Group
            <select
              className="rhyme-select"
              data-testid="rhyme.controls.group"
              value={displayMode}
              onChange={(event) =>
                updateSection('rhyme', { displayMode: event.target.value as typeof rhyme.displayMode })
              }
            >
              <option value="grouped">Type</option>
              <option value="syllables">Syllables</option>
              <option value="flat">None</option>
            </select>
          </label>
        )}
        <label className="rhyme-checkbox-label" title="Hide uncommon words from every section">
          <input
            type="checkbox"
            data-testid="rhyme.controls.hide-obscure"
            checked={rhyme.hideObscureWords}
            onChange={(event) => updateSection('rhyme', { hideObscureWords: event.target.checked })}
          />
          Hide obscure words
        </label>
      </div>
      {!word && (
        <div
          className="rhyme-syllable-filter-row"
          role="group"
          aria-label="Rhyme depth"
          data-testid="rhyme.multi.depth"
        >
          {DEPTHS.map((d) => (
            <button
              key={d}
              type="button"
              className={`rhyme-syllable-chip${depth === d ? ' rhyme-syllable-chip-active' : ''}`}
              aria-pressed={depth === d}
              disabled={d !== 'auto' && knownCount !== undefined && d > knownCount}
              title={depthChipTitle(query, d, knownCount)}
              onClick={() => setDepth(d)}
            >
              {d === 'auto' ? 'Auto' : `${d} syl`}
            </button>
          ))}
        </div>
      )}
      {word && counts.length > 0 && (
        <div
          className="rhyme-syllable-filter-row"
          role="group"
          aria-label="Filter by syllable count"
          data-testid="rhyme.controls.syllable-filter"
        >
          <button
            type="button"
            className={`rhyme-syllable-chip${syllableFilter === undefined ? ' rhyme-syllable-chip-active' : ''}`}
            aria-pressed={syllableFilter === undefined}
            title="Show results with any syllable count"
            onClick={() => setSyllableFilter(undefined)}
          >
            All
          </button>
          {counts.map((n) => (
            <button
              key={n}
              type="button"
              className={`rhyme-syllable-chip${syllableFilter === n ? ' rhyme-syllable-chip-active' : ''}`}
              aria-pressed={syllableFilter === n}
              title={`Show only ${n}-syllable results`}
              onClick={() => setSyllableFilter((f) => (f === n ? undefined : n))}
            >
              {`${n} syl`}
            </button>
          ))}
        </div>
      )}
      {echo && (
        <div className="rhyme-echo-line" data-testid="rhyme.multi.echo">
          {echo.kind === 'echo' ? (
            <>
              {'Rhyming on: '}
              {echo.syllables.map((s, i) => (
                <span key={i}>
                  {i > 0 && '·'}
                  <span className={s.matched ? 'rhyme-echo-syllable-matched' : 'rhyme-echo-syllable'}>
                    {s.matched ? <em>{s.text}</em> : s.text}
                  </span>
                </span>
              ))}
            </>
          ) : (
            echo.text
          )}
        </div>
      )}
      {banner !== null && (
        <div className="rhyme-error-banner" role="alert">
          <AlertCircle size={16} aria-hidden="true" />
          <span>{banner}</span>
          <button type="button" className="rhyme-retry-btn" onClick={retry}>
            <RefreshCw size={14} aria-hidden="true" /> Retry
          </button>
        </div>
      )}
      <div
        className="rhyme-results-list"
        data-testid="rhyme.results.list"
        ref={listRef}
        onKeyDown={onListKey}
      >
        {query === '' ? (
          <p className="rhyme-empty-state">Type a word to find rhymes</p>
        ) : firstLoad ? (
          <div className="rhyme-skeleton-list" aria-hidden="true">
            {Array.from({ length: 6 }, (_, i) => (
              <div key={i} className="rhyme-skeleton-row" />
            ))}
          </div>
        ) : (
          <>
            {nothing && <p className="rhyme-empty-state">{`No rhymes found for \u201c${query}\u201d`}</p>}
            {sections.map((section) =>
              section.key === 'flat' ? (
                <RhymeFlatList
                  key={section.key}
                  section={section}
                  revealObscure={revealed.has(section.key)}
                  {...shared}
                />
              ) : (
                <RhymeSectionView
                  key={section.key}
                  section={section}
                  collapsed={collapsed.has(section.key)}
                  onToggleCollapse={(key) => setCollapsed((c) => toggle(c, key, !c.has(key)))}
                  onCopyAll={(key, all) => void copyAll(key, all)}
                  copied={copied === section.key}
                  revealObscure={revealed.has(section.key)}
                  hasMore={
                    word &&
                    isPagingType(section.key) &&
                    hasMore(rhyme, extra, section.key, totals[section.key].length)
                  }
                  onShowMore={(key) => isPagingType(key) && setExtra((e) => showMore(rhyme, e, key))}
                  onShowAll={(key) => isPagingType(key) && setExtra((e) => showAll(rhyme, e, key))}
                  {...shared}
                />
              ),
            )}
            {word && aiActive && (aiLoading || ai_words.length > 0) && (
              <AiSection
                words={ai_words}
                loading={aiLoading}
                collapsed={collapsed.has('ai-suggestions')}
                onToggleCollapse={() =>
                  setCollapsed((c) => toggle(c, 'ai-suggestions', !c.has('ai-suggestions')))
                }
                onCopyAll={() => void copyAll('ai-suggestions', ai_words.join('\n'))}
                copied={copied === 'ai-suggestions'}
                isSaved={bank.isSaved}
                onSave={onSave}
              />
            )}
          </>
        )}
      </div>
    </div>
  );
}
