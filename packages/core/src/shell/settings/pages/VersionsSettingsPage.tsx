import type { SectionValues } from '../../../prefs';
import { VERSIONS_ROWS } from './versions-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function VersionsSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'versions'>>) {
  return <RowTable rows={VERSIONS_ROWS} prefs={prefs} patch={patch} />;
}
