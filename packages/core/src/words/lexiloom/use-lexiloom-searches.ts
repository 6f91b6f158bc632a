// The phrase searches of the Lexiloom panel: each asked only while its own tab shows, kept fresh for 5 minutes.
import { parseProcedureResult, trpc } from '../../api';
import type { LexiloomTab } from './tabs';

const FRESH_MS = 300_000;
export const SEARCH_LIMIT = 20;

export function useLexiloomSearches(keyword: string, activeTab: LexiloomTab, showVulgar: boolean) {
  const asked = (tab: LexiloomTab) => ({ enabled: keyword !== '' && activeTab === tab, staleTime: FRESH_MS });
  const slang = trpc.lexiloom.searchSlang.useQuery(
    { keyword, limit: SEARCH_LIMIT, maxRegister: showVulgar ? 'vulgar' : 'strong' },
    { ...asked('slang'), select: (answer) => parseProcedureResult('lexiloom.searchSlang', answer) },
  );
  const idioms = trpc.lexiloom.searchPhrases.useQuery(
    { keyword, limit: SEARCH_LIMIT },
    { ...asked('idioms'), select: (answer) => parseProcedureResult('lexiloom.searchPhrases', answer) },
  );
  const figures = trpc.lexiloom.searchFigures.useQuery(
    { keyword, limit: SEARCH_LIMIT },
    { ...asked('figures'), select: (answer) => parseProcedureResult('lexiloom.searchFigures', answer) },
  );
  return { slang, idioms, figures };
}
