// The application container in the look of the appearance preferences: the theme variables as its inline style,
// the resolved theme and the switch attributes the style sheet keys on, inside the skin store.
import { useEffect, useMemo, useState, type CSSProperties, type ReactNode } from 'react';

import type { AppearancePreferences } from '@versari/core/prefs/index.ts';
import { SkinProvider } from '@versari/core/shell/skins/index.ts';
import { appCssVars, themeSwitchAttributes, useResolvedTheme } from '@versari/core/shell/theme/index.ts';

import { useAutoHideScrollbars } from './use-auto-hide-scrollbars';

export interface ThemedContainerProps {
  appearance: AppearancePreferences;
  lang: string;
  children?: ReactNode;
}

export function ThemedContainer({ appearance, lang, children }: ThemedContainerProps) {
  const theme = useResolvedTheme(appearance.theme);
  const cssVars = useMemo(() => appCssVars(appearance, theme), [appearance, theme]);
  const switches = useMemo(
    () => themeSwitchAttributes(cssVars, appearance.scrollbarStyle),
    [cssVars, appearance.scrollbarStyle],
  );
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  useAutoHideScrollbars(container, switches['data-scrollbar'] === 'auto-hide');

  // The body lies outside the container: it follows the theme through the root element's attribute.
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.theme = theme;
    return () => {
      delete root.dataset.theme;
    };
  }, [theme]);

  // What is drawn outside the container (the update banner, dialogs placed on the body) wears the same colours:
  // the root element carries the variables too, and loses them with the account.
  useEffect(() => {
    const { style } = document.documentElement;
    const entries = Object.entries(cssVars);
    for (const [name, value] of entries) style.setProperty(name, value);
    return () => {
      for (const [name] of entries) style.removeProperty(name);
    };
  }, [cssVars]);

  return (
    <SkinProvider>
      <div
        ref={setContainer}
        className="app-container"
        style={cssVars as CSSProperties}
        data-theme={theme}
        {...switches}
        lang={lang}
      >
        {children}
      </div>
    </SkinProvider>
  );
}
