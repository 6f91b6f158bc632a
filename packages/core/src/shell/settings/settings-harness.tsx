// Test helper: the settings dialog over a real preferences store held in memory, wired as the frame wires it.
import { useSyncExternalStore } from 'react';
import { vi } from 'vitest';

import { PreferencesStore, defaultPreferences, type Preferences } from '../../prefs';
import { render, type Rendered } from '../toasts/renderForTest';
import { SettingsModal } from './SettingsModal';

export interface Harness {
  view: Rendered;
  store: PreferencesStore;
  onClose: ReturnType<typeof vi.fn>;
  onLogout: ReturnType<typeof vi.fn>;
  /** The sections each change named, in order. */
  changes: string[][];
  q<T extends HTMLElement = HTMLElement>(selector: string): T | null;
  all<T extends HTMLElement = HTMLElement>(selector: string): T[];
  /** The row with this label. */
  row(label: string): HTMLElement;
  navLabels(): string[];
  rerender(open?: boolean): void;
}

export function mountSettings(initial?: (prefs: Preferences) => void): Harness {
  const document = defaultPreferences();
  initial?.(document);
  let stored: string | null = JSON.stringify(document);
  const store = new PreferencesStore({ load: () => stored, save: (text) => void (stored = text) });
  const changes: string[][] = [];
  store.subscribe((change) => changes.push(change.sections));
  const onClose = vi.fn();
  const onLogout = vi.fn();

  function Wired({ open }: { open: boolean }) {
    const preferences = useSyncExternalStore(store.subscribe, store.getSnapshot);
    return (
      <SettingsModal
        open={open}
        preferences={preferences}
        accountId="acct-1"
        onClose={onClose}
        onUpdateSection={store.updateSection}
        onReset={store.reset}
        onResetSection={store.resetSection}
        onExportJson={store.exportJson}
        onImportJson={store.importJson}
        onLogout={onLogout}
        onAccountDeleted={() => {}}
      />
    );
  }

  const view = render(<Wired open />);
  const q = <T extends HTMLElement>(selector: string) => view.container.querySelector<T>(selector);
  const all = <T extends HTMLElement>(selector: string) => [
    ...view.container.querySelectorAll<T>(selector),
  ];
  return {
    view,
    store,
    onClose,
    onLogout,
    changes,
    q,
    all,
    row: (label) => {
      const found = all('.setting-row').find(
        (row) => row.querySelector('.setting-row-label')?.textContent === label,
      );
      if (!found) throw new Error(`no row "${label}"`);
      return found;
    },
    navLabels: () => all('.settings-nav-label').map((el) => el.textContent ?? ''),
    rerender: (open = true) => view.rerender(<Wired open={open} />),
  };
}
