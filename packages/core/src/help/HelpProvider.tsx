// The help centre's context: any part of the page opens the dialog on an article, and links inside it open others.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export interface HelpContextValue {
  isOpen: boolean;
  /** The article last requested; kept across a close. */
  articleId: string | null;
  /** A heading id to scroll to. */
  anchor: string | null;
  /** Counts the requests, so that asking again for the article already requested still selects it anew. */
  requestSerial: number;
  openHelp(articleId?: string, anchor?: string): void;
  closeHelp(): void;
}

const HelpContext = createContext<HelpContextValue | null>(null);

export function HelpProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState({
    isOpen: false,
    articleId: null as string | null,
    anchor: null as string | null,
    requestSerial: 0,
  });
  const openHelp = useCallback((articleId?: string, anchor?: string) => {
    setState((previous) => ({
      isOpen: true,
      articleId: articleId ?? null,
      anchor: anchor ?? null,
      requestSerial: previous.requestSerial + 1,
    }));
  }, []);
  const closeHelp = useCallback(() => {
    setState((previous) => ({ ...previous, isOpen: false, anchor: null }));
  }, []);
  const value = useMemo(() => ({ ...state, openHelp, closeHelp }), [state, openHelp, closeHelp]);
  return <HelpContext.Provider value={value}>{children}</HelpContext.Provider>;
}

/** The help context where the page has one, else null: for parts that only offer help when it is there. */
export function useOptionalHelp(): HelpContextValue | null {
  return useContext(HelpContext);
}

export function useHelp(): HelpContextValue {
  const value = useContext(HelpContext);
  if (!value) throw new Error('useHelp must be used within a HelpProvider');
  return value;
}
