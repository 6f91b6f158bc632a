import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

export const ADVANCED_ROWS: readonly RowSpec<SectionValues<'advanced'>>[] = [
  { header: 'Debugging' },
  {
    type: 'toggle',
    label: 'VAD Debug Overlay',
    key: 'showVadDebugOverlay',
    description:
      'Floating readout of Silero P(speech), state machine label, and recent speech boundaries — shown over the Editor during dictation. Requires VAD Engine set to Silero in Recording & Audio.',
  },
];
