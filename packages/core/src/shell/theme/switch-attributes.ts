// Attributes of the application container that the style sheet's switch rules match. They are read from the
// variables, so that the switches and the values they stand for never disagree; only auto-hiding scroll bars,
// which share their variable with those always shown, are told by the preference.
import type { AppearancePreferences } from '../../prefs';
import type { CssVars } from './css-vars';

export interface ThemeSwitchAttributes {
  'data-motion': 'on' | 'off';
  'data-glass': 'on' | 'off';
  'data-scrollbar': 'shown' | 'auto-hide' | 'hidden';
}

export function themeSwitchAttributes(
  vars: CssVars,
  scrollbarStyle: AppearancePreferences['scrollbarStyle'],
): ThemeSwitchAttributes {
  return {
    // Only an exact zero stops motion: "reduced" (0.5) and "fast" still animate.
    'data-motion': vars['--motion-scale'] === '0' ? 'off' : 'on',
    'data-glass': vars['--glass-effects-on'] === '0' ? 'off' : 'on',
    'data-scrollbar':
      vars['--scrollbar-display'] === 'none' ? 'hidden' : scrollbarStyle === 'auto' ? 'auto-hide' : 'shown',
  };
}
