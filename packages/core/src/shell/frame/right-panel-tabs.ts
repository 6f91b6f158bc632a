// The tabs of the editor's tools panel, in their fixed order.

export type RightPanelTabId = 'lexiloom' | 'bank' | 'record' | 'ai' | 'versions';

export const RIGHT_PANEL_TABS: readonly { id: RightPanelTabId; label: string }[] = [
  { id: 'lexiloom', label: 'Lexiloom' },
  { id: 'bank', label: 'Bank' },
  { id: 'record', label: 'Record' },
  { id: 'ai', label: 'AI' },
  { id: 'versions', label: 'Versions' },
];

/** The tab an arrow key moves to among the shown ones, cyclically; null for other keys. */
export function tabAfterKey<T extends string>(shown: readonly T[], current: T, key: string): T | null {
  const step = key === 'ArrowRight' ? 1 : key === 'ArrowLeft' ? -1 : 0;
  if (step === 0 || shown.length === 0) return null;
  const at = Math.max(0, shown.indexOf(current));
  return shown[(at + step + shown.length) % shown.length]!;
}
