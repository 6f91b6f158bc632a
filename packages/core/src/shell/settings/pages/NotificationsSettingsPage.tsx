import type { SectionValues } from '../../../prefs';
import { NOTIFICATIONS_ROWS } from './notifications-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function NotificationsSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'notifications'>>) {
  return <RowTable rows={NOTIFICATIONS_ROWS} prefs={prefs} patch={patch} />;
}
