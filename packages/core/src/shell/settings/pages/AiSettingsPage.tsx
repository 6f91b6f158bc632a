import type { SectionValues } from '../../../prefs';
import { AI_ROWS } from './ai-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function AiSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'ai'>>) {
  return <RowTable rows={AI_ROWS} prefs={prefs} patch={patch} />;
}
