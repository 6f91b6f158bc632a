import type { SectionValues } from '../../../prefs';
import { LEXILOOM_ROWS } from './lexiloom-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function LexiloomSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'lexiloom'>>) {
  return <RowTable rows={LEXILOOM_ROWS} prefs={prefs} patch={patch} />;
}
