// The Bank tab: the saved words, searchable; a word goes in at the editor's caret, x deletes it.
import { Search, X } from 'lucide-react';
import { useEffect, useState } from 'react';

import { parseProcedureResult, trpc } from '../api';
import { insertionOf, sourceLabel, type WordBankEntry } from './word-bank';

import './words.css';

export const BANK_SEARCH_MS = 300;

export interface WordBankPanelProps {
  onInsertWord(text: string): void;
}

function Entry({ entry, onInsert, onDelete }: { entry: WordBankEntry; onInsert(): void; onDelete(): void }) {
  const recording = entry.source?.kind === 'recording';
  const label = sourceLabel(entry);
  return (
    <li className="wbp-entry">
      <div className="wbp-row">
        <button
          type="button"
          className="wbp-word"
          aria-label={recording ? `Insert transcription: ${entry.word}` : `Insert ${entry.word}`}
          title={recording ? 'Insert transcription at cursor' : `Insert "${entry.word}" at cursor`}
          onClick={onInsert}
        >
          {entry.word}
        </button>
        <button
          type="button"
          className="wbp-delete"
          aria-label={`Delete ${entry.word}`}
          title={`Delete "${entry.word}" from bank`}
          onClick={onDelete}
        >
          <X size={14} />
        </button>
      </div>
      {label && <div className="wbp-source">{label}</div>}
      {entry.tags.length > 0 && (
        <div className="wbp-tags">
          {entry.tags.map((tag) => (
            <span key={tag} className="wbp-tag">
              {tag}
            </span>
          ))}
        </div>
      )}
      {entry.notes && <div className="wbp-notes">{entry.notes}</div>}
    </li>
  );
}

export function WordBankPanel({ onInsertWord }: WordBankPanelProps) {
  const [text, setText] = useState('');
  const [search, setSearch] = useState('');
  useEffect(() => {
    const trimmed = text.trim();
    if (trimmed === '') {
      // An empty box shows the whole bank at once.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setSearch('');
      return;
    }
    const timer = setTimeout(() => setSearch(trimmed), BANK_SEARCH_MS);
    return () => clearTimeout(timer);
  }, [text]);

  const utils = trpc.useUtils();
  const list = trpc.wordbank.list.useQuery(search === '' ? {} : { search }, {
    select: (answer) => parseProcedureResult('wordbank.list', answer),
  });
  const remove = trpc.wordbank.delete.useMutation({
    onSuccess: () => utils.wordbank.list.invalidate(),
  });

  let content;
  if (list.isLoading) content = <p className="wbp-muted">Loading…</p>;
  else if (list.isError) content = <p className="wbp-error">Could not load your word bank.</p>;
  else if (!list.data || list.data.length === 0)
    content = (
      <p className="wbp-empty">
        No saved words yet. Tap the bookmark icon on any Lexiloom result to save it here.
      </p>
    );
  else
    content = (
      <ul className="wbp-list">
        {list.data.map((entry) => (
          <Entry
            key={entry.id}
            entry={entry}
            onInsert={() => onInsertWord(insertionOf(entry))}
            onDelete={() => remove.mutate({ id: entry.id })}
          />
        ))}
      </ul>
    );

  return (
    <div className="wbp-panel">
      <div className="wbp-search">
        <Search size={14} className="wbp-search-icon" aria-hidden="true" />
        <input
          className="wbp-search-input"
          type="search"
          placeholder="Search your bank…"
          aria-label="Search word bank"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </div>
      <div className="wbp-content">{content}</div>
    </div>
  );
}
