import type { SectionValues } from '../../../prefs';
import { METRONOME_ROWS } from './metronome-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function MetronomeSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'metronome'>>) {
  return <RowTable rows={METRONOME_ROWS} prefs={prefs} patch={patch} />;
}
