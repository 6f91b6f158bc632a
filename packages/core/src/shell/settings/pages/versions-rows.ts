import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

export const VERSIONS_ROWS: readonly RowSpec<SectionValues<'versions'>>[] = [
  { header: 'Retention' },
  {
    type: 'slider',
    label: 'Max versions per song',
    key: 'maxVersionsPerSong',
    description: 'Maximum number of versions to keep per song (0 = unlimited)',
    min: 0,
    max: 200,
    step: 5,
    format: (v) => (v === 0 ? 'Unlimited' : String(v)),
  },
  {
    type: 'toggle',
    label: 'Auto-prune old versions',
    key: 'autoPrune',
    description: 'Automatically delete the oldest versions when the limit is exceeded on save',
  },
  { header: 'Change Threshold' },
  {
    type: 'slider',
    label: 'Min. character change',
    key: 'minCharDiffForVersion',
    description: 'Minimum character-count difference before a new version is recorded',
    min: 0,
    max: 500,
    step: 5,
    format: (v) => (v === 0 ? 'Disabled' : `${v} chars`),
  },
  {
    type: 'slider',
    label: 'Min. seconds between versions',
    key: 'minSecondsBetweenVersions',
    description: 'Wait at least this many seconds between recorded versions',
    min: 0,
    max: 600,
    step: 10,
    format: (v) => (v === 0 ? 'Disabled' : `${v}s`),
  },
];
