import type { SectionValues } from '../../../prefs';
import { PRIVACY_ROWS } from './privacy-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function PrivacySettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'privacy'>>) {
  return <RowTable rows={PRIVACY_ROWS} prefs={prefs} patch={patch} />;
}
