import type { SectionValues } from '../../../prefs';
import { RHYME_ROWS } from './rhyme-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function RhymeSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'rhyme'>>) {
  return <RowTable rows={RHYME_ROWS} prefs={prefs} patch={patch} />;
}
