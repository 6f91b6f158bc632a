// The word-tools panel beside the editor: one search box feeding nine tabs. A pressed result goes in at the
// caret; a bookmark files the word in the word bank.
import { Bookmark, Search } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import { AI_OFF_TEXT } from '../../ai/ai-constants';
import { parseProcedureResult, trpc, type ProcedureResult } from '../../api';
import { usePreferences } from '../../prefs';
import { moveResultFocus } from '../results';
import { RhymeResultRow } from '../RhymeResultRow';
import { findRhymeShortcut } from '../shortcuts';
import { useWordBankSaved } from '../use-word-bank-saved';
import { useWordTools, type WordPick } from '../use-word-lookup';
import { bankSave, type WordBankSourceKind } from '../word-bank';
import { lexiloomRhymes } from './rhyme-list';
import {
  LEXILOOM_TAB_HINTS,
  LEXILOOM_TAB_LABELS,
  LEXILOOM_TABS,
  WORD_LIST_TABS,
  lexiloomTabAfterKey,
  type LexiloomTab,
  type WordListTab,
} from './tabs';
import { useLexiloomSearches } from './use-lexiloom-searches';

import '../words.css';
import './lexiloom.css';

/** A fixed pause, not the rhyme dictionary's preference. */
export const LEXILOOM_DEBOUNCE_MS = 300;
const METAPHOR_COUNT = 6;
const METAPHOR_STYLE = 'poetic';

export interface LexiloomPanelProps {
  searchInput: string;
  onSearchInputChange(text: string): void;
  activeTab: LexiloomTab;
  onActiveTabChange(tab: LexiloomTab): void;
  onSelectResult(pick: WordPick): void;
}

const keywordOf = (text: string) => text.trim().toLowerCase();

const PROMPT = 'Type a word above to begin.';
const Muted = ({ children }: { children: ReactNode }) => <p className="lxp-text-muted">{children}</p>;
const Spinner = ({ text }: { text: string }) => (
  <p className="lxp-spinner" role="status">
    {text}
  </p>
);
const ErrorMessage = ({ text }: { text: string }) => <p className="lxp-error-message">{text}</p>;

const PHRASE_TEXTS = {
  slang: {
    prompt: 'Type a keyword above to find slang.',
    none: 'No slang found.',
    title: 'Click to insert slang',
  },
  idioms: {
    prompt: 'Type a keyword above to find idioms.',
    none: 'No idioms found.',
    title: 'Click to insert idiom',
  },
  figures: {
    prompt: 'Type a keyword above to find figures of speech.',
    none: 'No figures of speech found.',
    title: 'Click to insert figure name',
  },
} as const;

type Metaphors = ProcedureResult<'ai.getMetaphors'>;

export function LexiloomPanel({
  searchInput,
  onSearchInputChange,
  activeTab,
  onActiveTabChange,
  onSelectResult,
}: LexiloomPanelProps) {
  const { preferences } = usePreferences();
  const rhymePrefs = preferences.rhyme;
  // Starts from the handed-in text at once, so a panel opened again shows its results without the pause.
  const [keyword, setKeyword] = useState(() => keywordOf(searchInput));
  useEffect(() => {
    const next = keywordOf(searchInput);
    if (next === '') {
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setKeyword('');
      return;
    }
    const timer = setTimeout(() => setKeyword(next), LEXILOOM_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [searchInput]);

  const tools = useWordTools(keyword === '' ? null : keyword);
  const searches = useLexiloomSearches(keyword, activeTab, preferences.lexiloom.showVulgar);
  const bank = useWordBankSaved({ enabled: activeTab === 'rhymes' });
  const utils = trpc.useUtils();
  const create = trpc.wordbank.create.useMutation();
  const save = (word: string, kind: WordBankSourceKind, markSaved = false) =>
    create.mutate(bankSave(word, kind, keyword), {
      onSuccess: () => {
        void utils.wordbank.list.invalidate();
        if (markSaved) bank.markSaved(word);
      },
      // A failed save shows nothing: the word simply stays unsaved.
      onError: () => undefined,
    });

  const [metaphors, setMetaphors] = useState<Metaphors | null>(null);
  const generate = trpc.ai.getMetaphors.useMutation();
  const aiOn = preferences.ai.enabled;
  const runGenerate = () => {
    if (!aiOn) return;
    generate.mutate(
      { concept: keyword, count: METAPHOR_COUNT, style: METAPHOR_STYLE },
      {
        onSuccess: (answer) => {
          try {
            setMetaphors(parseProcedureResult('ai.getMetaphors', answer));
          } catch {
            setMetaphors(null);
          }
        },
      },
    );
  };

  const listRef = useRef<HTMLDivElement>(null);
  const pick = (word: string, type: WordPick['type']) => onSelectResult({ word, type });

  const onTabKeyDown = (event: KeyboardEvent<HTMLButtonElement>, tab: LexiloomTab) => {
    const next = lexiloomTabAfterKey(tab, event.key);
    if (!next) return;
    event.preventDefault();
    onActiveTabChange(next);
  };
  const onListKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const action = findRhymeShortcut(event.key)?.action;
    if (action !== 'moveFocusDown' && action !== 'moveFocusUp') return;
    event.preventDefault();
    moveResultFocus(listRef.current, action === 'moveFocusDown' ? 1 : -1);
  };

  const rhymesTab = () => {
    if (keyword === '') return <Muted>{PROMPT}</Muted>;
    if (tools.isLoading) return <Spinner text="Loading…" />;
    if (tools.error) return <ErrorMessage text={tools.error} />;
    const results = tools.rhymes ? lexiloomRhymes(tools.rhymes, rhymePrefs.hideObscureWords) : [];
    if (results.length === 0) return <Muted>No results.</Muted>;
    return (
      <div
        ref={listRef}
        className="lxp-rhyme-list"
        data-testid="lexiloom.rhymes.list"
        onKeyDown={onListKeyDown}
      >
        {results.map((result) => (
          <RhymeResultRow
            key={result.word}
            result={result}
            variant="compact"
            showDefinitions={rhymePrefs.showDefinitions}
            showSyllables={rhymePrefs.showSyllableCount}
            showConfidence={rhymePrefs.showConfidenceScores}
            showTypeLabel={rhymePrefs.showRhymeTypeLabels}
            isSaved={bank.isSaved(result.word)}
            onSave={(word) => save(word, 'rhyme', true)}
            onSelect={(word) => pick(word, 'rhyme')}
          />
        ))}
      </div>
    );
  };

  const wordListTab = (tab: WordListTab) => {
    if (keyword === '') return <Muted>{PROMPT}</Muted>;
    const synonyms = tab === 'synonyms';
    if (synonyms ? tools.isLoading : tools.isLexiloomLoading) return <Spinner text="Loading…" />;
    if (synonyms && tools.error) return <ErrorMessage text={tools.error} />;
    const words =
      tab === 'synonyms'
        ? tools.synonyms?.words
        : tab === 'wordFamily'
          ? tools.lexiloom.wordFamily
          : tab === 'describes'
            ? tools.lexiloom.adjectives?.words
            : tools.lexiloom.associations?.words;
    if (!words || words.length === 0) return <Muted>No results.</Muted>;
    const { pick: type, bank: kind } = WORD_LIST_TABS[tab];
    return (
      <div className="lxp-chips">
        {words.map((word) => (
          <span key={word} className="lxp-chip-row">
            <button
              type="button"
              className="lxp-chip"
              title={`Insert "${word}"`}
              onClick={() => pick(word, type)}
            >
              {word}
            </button>
            <button
              type="button"
              className="lxp-bookmark"
              aria-label={`Save ${word} to bank`}
              title={`Save "${word}" to your Word Bank`}
              onClick={() => save(word, kind)}
            >
              <Bookmark size={12} aria-hidden="true" />
            </button>
          </span>
        ))}
      </div>
    );
  };

  const phraseTab = (tab: 'slang' | 'idioms' | 'figures') => {
    const texts = PHRASE_TEXTS[tab];
    if (keyword === '') return <Muted>{texts.prompt}</Muted>;
    const query = searches[tab];
    if (query.isLoading) return <Spinner text="Searching…" />;
    const entries = query.data;
    if (!entries || entries.length === 0) return <Muted>{texts.none}</Muted>;
    if (tab === 'figures') {
      return (
        <ul className="lxp-phrase-list">
          {searches.figures.data!.map((entry) => (
            <li key={entry.figure} className="lxp-phrase-entry">
              <button
                type="button"
                className="lxp-phrase"
                title={texts.title}
                onClick={() => pick(entry.figure, 'figure')}
              >
                {entry.figure}
              </button>
              <span className="lxp-meaning">{entry.definition}</span>
              <span className="lxp-example">{`\u201c${entry.example}\u201d`}</span>
            </li>
          ))}
        </ul>
      );
    }
    const type = tab === 'slang' ? 'slang' : 'phrase';
    const list = tab === 'slang' ? searches.slang.data! : searches.idioms.data!;
    return (
      <ul className="lxp-phrase-list">
        {list.map((entry) => (
          <li key={entry.phrase} className="lxp-phrase-entry">
            <button
              type="button"
              className="lxp-phrase"
              title={texts.title}
              onClick={() => pick(entry.phrase, type)}
            >
              {entry.phrase}
            </button>
            <span className="lxp-meaning">{entry.meaning}</span>
          </li>
        ))}
      </ul>
    );
  };

  const metaphorsTab = () => {
    if (!aiOn) return <Muted>{AI_OFF_TEXT}</Muted>;
    if (keyword === '') return <Muted>{PROMPT}</Muted>;
    const section = (heading: string, lines: readonly string[], type: 'metaphor' | 'simile') =>
      lines.length === 0 ? null : (
        <>
          <h4 className="lxp-section-heading">{heading}</h4>
          {lines.map((line, index) => (
            <button
              key={`${index}-${line}`}
              type="button"
              className="lxp-metaphor-item"
              title="Click to insert"
              onClick={() => pick(line, type)}
            >
              {line}
            </button>
          ))}
        </>
      );
    return (
      <div className="lxp-metaphors">
        <button
          type="button"
          className="lxp-generate-btn"
          disabled={generate.isPending}
          onClick={runGenerate}
        >
          {generate.isPending ? 'Generating…' : '\u2726 Generate'}
        </button>
        {generate.isError && <ErrorMessage text={generate.error.message || 'Error generating metaphors'} />}
        {metaphors && section('Metaphors', metaphors.metaphors, 'metaphor')}
        {metaphors && section('Similes', metaphors.similes, 'simile')}
      </div>
    );
  };

  const content =
    activeTab === 'rhymes'
      ? rhymesTab()
      : activeTab === 'slang' || activeTab === 'idioms' || activeTab === 'figures'
        ? phraseTab(activeTab)
        : activeTab === 'metaphors'
          ? metaphorsTab()
          : wordListTab(activeTab);

  return (
    <div className="lxp-panel">
      <div className="lxp-search">
        <Search size={14} className="lxp-search-icon" aria-hidden="true" />
        <input
          className="lxp-search-input"
          type="search"
          placeholder="Enter a word…"
          aria-label="Word to look up"
          value={searchInput}
          onChange={(event) => onSearchInputChange(event.target.value)}
        />
      </div>
      <div className="lxp-tabs" role="tablist" aria-label="Word tools">
        {LEXILOOM_TABS.map((tab) => (
          <button
            key={tab}
            type="button"
            id={`lxp-tab-${tab}`}
            role="tab"
            aria-selected={tab === activeTab}
            aria-controls="lxp-tabpanel"
            tabIndex={tab === activeTab ? 0 : -1}
            title={LEXILOOM_TAB_HINTS[tab]}
            className={tab === activeTab ? 'lxp-tab-button active' : 'lxp-tab-button'}
            onClick={() => onActiveTabChange(tab)}
            onKeyDown={(event) => onTabKeyDown(event, tab)}
          >
            {LEXILOOM_TAB_LABELS[tab]}
          </button>
        ))}
      </div>
      <div id="lxp-tabpanel" role="tabpanel" aria-labelledby={`lxp-tab-${activeTab}`} className="lxp-content">
        {content}
      </div>
    </div>
  );
}
