import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

export const PRIVACY_ROWS: readonly RowSpec<SectionValues<'privacy'>>[] = [
  { header: 'Session Security' },
  {
    type: 'select',
    label: 'Session Timeout',
    key: 'sessionTimeoutMinutes',
    options: [
      { value: 0, label: 'Never' },
      { value: 15, label: '15 minutes' },
      { value: 30, label: '30 minutes' },
      { value: 60, label: '1 hour' },
      { value: 120, label: '2 hours' },
      { value: 240, label: '4 hours' },
      { value: 480, label: '8 hours' },
    ],
  },
];
