// Which words are in the word bank, ignoring case; a word saved here counts at once.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { parseProcedureResult, trpc } from '../api';

export interface WordBankSaved {
  isSaved(word: string): boolean;
  markSaved(word: string): void;
}

export function useWordBankSaved({ enabled = true }: { enabled?: boolean } = {}): WordBankSaved {
  const list = trpc.wordbank.list.useQuery(
    {},
    { enabled, select: (answer) => parseProcedureResult('wordbank.list', answer) },
  );
  const listed = useMemo(() => new Set((list.data ?? []).map((e) => e.word.toLowerCase())), [list.data]);
  const [local, setLocal] = useState<ReadonlySet<string>>(() => new Set());

  // Words the list now holds need no local mark; the set is kept as it is when nothing went.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setLocal((current) => {
      const kept = [...current].filter((w) => !listed.has(w));
      return kept.length === current.size ? current : new Set(kept);
    });
  }, [listed]);

  const isSaved = useCallback(
    (word: string) => {
      const key = word.toLowerCase();
      return listed.has(key) || local.has(key);
    },
    [listed, local],
  );
  const markSaved = useCallback((word: string) => {
    const key = word.toLowerCase();
    setLocal((current) => (current.has(key) ? current : new Set([...current, key])));
  }, []);
  return { isSaved, markSaved };
}
