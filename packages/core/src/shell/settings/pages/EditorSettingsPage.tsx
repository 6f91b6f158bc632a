import type { SectionValues } from '../../../prefs';
import { useResolvedTheme } from '../../theme';
import { caretContrastRatio, caretContrastReadout } from './caret-contrast';
import { CARET_CONTRAST_ROW, EDITOR_ROWS } from './editor-rows';
import type { PreferencePageProps } from './page-props';
import { RowTable } from './row-table';

export interface EditorSettingsPageProps extends PreferencePageProps<SectionValues<'editor'>> {
  appearance: SectionValues<'appearance'>;
}

export function EditorSettingsPage({ prefs, patch, appearance }: EditorSettingsPageProps) {
  const theme = useResolvedTheme(appearance.theme);
  const readout = caretContrastReadout(caretContrastRatio(prefs, appearance, theme));
  const custom = {
    [CARET_CONTRAST_ROW]: {
      description: readout.description,
      render: () => (
        <span className={readout.low ? 'setting-contrast-value low' : 'setting-contrast-value'}>
          {readout.text}
        </span>
      ),
    },
  };
  return <RowTable rows={EDITOR_ROWS} prefs={prefs} patch={patch} custom={custom} />;
}
