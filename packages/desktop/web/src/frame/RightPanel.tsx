// The editor's tools panel: one tab per registered panel, arrow keys move between them.
import { useRef, type KeyboardEvent } from 'react';

import { RIGHT_PANEL_TABS, tabAfterKey, type RightPanelTabId } from '@versari/core/shell/frame/index.ts';

import type { FrameSlots, PanelSlotProps } from './frame-slots';

export interface RightPanelProps {
  slots: FrameSlots;
  selected: RightPanelTabId;
  onSelect(tab: RightPanelTabId): void;
  panelProps: PanelSlotProps;
}

export const shownTabs = (slots: FrameSlots) => RIGHT_PANEL_TABS.filter((tab) => slots.panels[tab.id]);

export function RightPanel({ slots, selected, onSelect, panelProps }: RightPanelProps) {
  const tabs = shownTabs(slots);
  const buttons = useRef(new Map<RightPanelTabId, HTMLButtonElement>());
  if (tabs.length === 0) return null;
  const active = tabs.some((tab) => tab.id === selected) ? selected : tabs[0]!.id;
  const Panel = slots.panels[active]!;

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
      <div id="rp-tabpanel" role="tabpanel" aria-labelledby={`rp-tab-${active}`} className="right-panel-body">
        <Panel {...panelProps} />
      </div>
    </aside>
  );
}
