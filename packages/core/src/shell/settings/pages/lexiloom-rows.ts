import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

export const LEXILOOM_ROWS: readonly RowSpec<SectionValues<'lexiloom'>>[] = [
  { header: 'Lexiloom Panel' },
  {
    type: 'toggle',
    label: 'Show vulgar slang',
    key: 'showVulgar',
    description: 'Include explicit and offensive terms in the Slang tab (default: off)',
  },
];
