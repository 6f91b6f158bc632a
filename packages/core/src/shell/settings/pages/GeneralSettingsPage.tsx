import type { SectionValues } from '../../../prefs';
import { GENERAL_ROWS } from './general-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function GeneralSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'general'>>) {
  return <RowTable rows={GENERAL_ROWS} prefs={prefs} patch={patch} />;
}
