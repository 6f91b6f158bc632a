// The editor's spell-check language for the host: WebKitGTK checks in its web context's languages, not in the
// text area's `lang`, so the preference is handed to the host whenever it changes.
import { setSpellCheckLanguages } from '@versari/framework';
import { useEffect } from 'react';

/**
 * Keeps the host checking spelling in `language` (a tag such as "en-US") while `enabled`. Off, nothing is sent: the
 * text area's own `spellcheck` attribute stops the checking. A refusal is logged, never thrown into rendering.
 */
export function useSpellCheckLanguage(language: string, enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    setSpellCheckLanguages([language]).catch((error: unknown) => {
      console.error(`Could not set the spell-checking language ${language}`, error);
    });
  }, [language, enabled]);
}
