// A small window drawn in a skin's colours, from the same variables the application container gets.
import { useMemo, type CSSProperties } from 'react';

import type { Skin } from '../../prefs';
import { appCssVars } from '../theme';

export function SkinMiniPreview({ skin }: { skin: Readonly<Skin> }) {
  const style = useMemo(
    // A preview has no system to follow: "system" shows as the default dark.
    () => appCssVars(skin.values, skin.values.theme === 'light' ? 'light' : 'dark') as CSSProperties,
    [skin.values],
  );
  return (
    <div className="skin-mini-preview" style={style} aria-hidden="true">
      <div className="skin-mini-preview-inner">
        <div className="skin-mini-preview-nav-bar" />
        <div className="skin-mini-preview-body">
          <div className="skin-mini-preview-sidebar" />
          <div className="skin-mini-preview-content">
            <div className="skin-mini-preview-text-line" style={{ width: '80%' }} />
            <div className="skin-mini-preview-text-line" style={{ width: '60%' }} />
            <div className="skin-mini-preview-text-line-muted" style={{ width: '70%' }} />
            <div className="skin-mini-preview-accent-dot" />
          </div>
        </div>
      </div>
    </div>
  );
}
