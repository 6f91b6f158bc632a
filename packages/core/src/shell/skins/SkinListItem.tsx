// One entry of the skins list: the accent dot, the name and, on the active skin, the badge "Active".
import type { Skin } from '../../prefs';

export interface SkinListItemProps {
  skin: Readonly<Skin>;
  selected: boolean;
  active: boolean;
  onSelect(id: string): void;
}

export function SkinListItem({ skin, selected, active, onSelect }: SkinListItemProps) {
  const classes = ['skins-list-item'];
  if (selected) classes.push('skins-list-item-selected');
  if (active) classes.push('skins-list-item-active');
  return (
    <button
      type="button"
      className={classes.join(' ')}
      aria-pressed={selected}
      onClick={() => onSelect(skin.id)}
    >
      <span
        className="skins-list-item-dot"
        style={{ background: skin.values.accentColor }}
        aria-hidden="true"
      />
      <span className="skins-list-item-name">{skin.name}</span>
      {active && <span className="skins-list-item-badge">Active</span>}
    </button>
  );
}
