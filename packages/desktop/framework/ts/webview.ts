import { isInHost } from './bridge';
import { invoke } from './invoke';

/**
 * Sets the languages the host checks spelling in, as language tags ("en-US", "pt-BR"). WebKitGTK checks in these,
 * whatever an element's `lang` says; an element's `spellcheck` still decides whether it is checked at all. The host
 * refuses anything that is not such a tag, or an empty list, with one error text and keeps the languages it had.
 * Outside the host: a no-op.
 */
export async function setSpellCheckLanguages(languages: readonly string[]): Promise<void> {
  if (!isInHost()) return;
  await invoke('plugin:webview|set_spell_checking_languages', { languages: [...languages] });
}
