import type { SectionValues } from '../../../prefs';
import { GOALS_ROWS } from './goals-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function GoalsSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'goals'>>) {
  return <RowTable rows={GOALS_ROWS} prefs={prefs} patch={patch} />;
}
