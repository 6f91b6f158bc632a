import type { SectionValues } from '../../../prefs';
import { ADVANCED_ROWS } from './advanced-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function AdvancedSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'advanced'>>) {
  return <RowTable rows={ADVANCED_ROWS} prefs={prefs} patch={patch} />;
}
