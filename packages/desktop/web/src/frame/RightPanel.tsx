// The editor's tools panel: one tab per registered panel, arrow keys move between them.
import { useRef, useState, type KeyboardEvent } from 'react';

import { RIGHT_PANEL_TABS, tabAfterKey, type RightPanelTabId } from '@versari/core/shell/frame/index.ts';

import type { FrameSlots, PanelSlotProps } from './frame-slots';

export interface RightPanelProps {
  slots: FrameSlots;
  selected: RightPanelTabId;
  onSelect(tab: RightPanelTabId): void;
  panelProps: PanelSlotProps;
}

/** Tabs whose requests run on while another tab is chosen: their panel stays mounted, hidden, once opened. */
const KEPT_TABS: ReadonlySet<RightPanelTabId> = new Set<RightPanelTabId>(['ai']);

export const shownTabs = (slots: FrameSlots) => RIGHT_PANEL_TABS.filter((tab) => slots.panels[tab.id]);

export function RightPanel({ slots, selected, onSelect, panelProps }: RightPanelProps) {
  const tabs = shownTabs(slots);
  const buttons = useRef(new Map<RightPanelTabId, HTMLButtonElement>());
  const [kept, setKept] = useState<ReadonlySet<RightPanelTabId>>(() => new Set());
  const active = tabs.some((tab) => tab.id === selected) ? selected : (tabs[0]?.id ?? null);
  if (active !== null && KEPT_TABS.has(active) && !kept.has(active)) setKept(new Set(kept).add(active));
  if (active === null) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const next = tabAfterKey(
      tabs.map((tab) => tab.id),
      active,
      event.key,
    );
    if (!next) return;
    event.preventDefault();
    onSelect(next);
    buttons.current.get(next)?.focus();
  };

  return (
    <aside className="right-panel">
      <div className="right-panel-tabs" role="tablist" aria-label="Editor tools">
        {tabs.map((tab) => (
          <button
            key={tab.id}
            ref={(element) => {
              if (element) buttons.current.set(tab.id, element);
              else buttons.current.delete(tab.id);
            }}
            type="button"
            id={`rp-tab-${tab.id}`}
            role="tab"
            aria-selected={tab.id === active}
            aria-controls="rp-tabpanel"
            tabIndex={tab.id === active ? 0 : -1}
            className={tab.id === active ? 'rp-tab active' : 'rp-tab'}
            onClick={() => onSelect(tab.id)}
            onKeyDown={onKeyDown}
          >
            {tab.label}
          </button>
        ))}
      </div>
      {tabs
        .filter((tab) => tab.id === active || kept.has(tab.id))
        .map((tab) => {
          const Panel = slots.panels[tab.id]!;
          return tab.id === active ? (
            <div
              key={tab.id}
              id="rp-tabpanel"
              role="tabpanel"
              aria-labelledby={`rp-tab-${tab.id}`}
              className="right-panel-body"
            >
              <Panel {...panelProps} />
            </div>
          ) : (
            <div key={tab.id} className="right-panel-body" hidden>
              <Panel {...panelProps} />
            </div>
          );
        })}
    </aside>
  );
}
