import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

type Rhyme = SectionValues<'rhyme'>;

export const RHYME_ROWS: readonly RowSpec<Rhyme>[] = [
  { header: 'Languages' },
  {
    type: 'select',
    label: 'Primary Language',
    key: 'primaryLanguage',
    options: [
      { value: 'en', label: 'English' },
      { value: 'es', label: 'Spanish' },
      { value: 'fr', label: 'French' },
      { value: 'de', label: 'German' },
      { value: 'it', label: 'Italian' },
      { value: 'pt', label: 'Portuguese' },
      { value: 'nl', label: 'Dutch' },
      { value: 'sv', label: 'Swedish' },
      { value: 'pl', label: 'Polish' },
    ],
  },
  { header: 'Search' },
  { type: 'slider', label: 'Max Results per Type', key: 'maxResultsPerType', min: 5, max: 100, step: 5 },
  { type: 'slider', label: 'Total Result Cap', key: 'maxTotalResults', min: 10, max: 500, step: 10 },
  { header: 'Display' },
  {
    type: 'select',
    label: 'Group Results By',
    key: 'displayMode',
    // An older grouping by confidence reads as no grouping.
    shownAs: (value) => (value === 'confidence' ? 'flat' : value),
    options: [
      { value: 'grouped', label: 'Type' },
      { value: 'syllables', label: 'Syllables' },
      { value: 'flat', label: 'None' },
    ],
  },
  {
    type: 'select',
    label: 'Sort Order',
    key: 'sortOrder',
    description: 'Result ordering within each group',
    options: [
      { value: 'relevance', label: 'Relevance' },
      { value: 'frequency', label: 'Frequency' },
      { value: 'syllables', label: 'Syllables' },
      { value: 'alphabetical', label: 'Alphabetical' },
    ],
  },
  { type: 'toggle', label: 'Show Rhyme Type Labels', key: 'showRhymeTypeLabels' },
  { type: 'toggle', label: 'Show Syllable Count', key: 'showSyllableCount' },
  { type: 'toggle', label: 'Show Confidence Score', key: 'showConfidenceScores' },
  {
    type: 'toggle',
    label: 'Show Definitions',
    key: 'showDefinitions',
    description: 'Show a short definition and part of speech under each result',
  },
  {
    type: 'toggle',
    label: 'Hide Obscure Words',
    key: 'hideObscureWords',
    description: 'Hide uncommon words across every section by default',
  },
  { header: 'Behaviour' },
  {
    type: 'slider',
    label: 'Search Debounce',
    key: 'debouncedSearchMs',
    description: 'Delay before live-search fires (ms)',
    min: 100,
    max: 2000,
    step: 50,
    format: (v) => `${v}ms`,
  },
  { header: 'Data Sources' },
  { type: 'toggle', label: 'CMU Phonetic Dictionary', key: 'useCmuDictionary' },
  { type: 'toggle', label: 'Datamuse API Fallback', key: 'useDatamuseApi' },
  { type: 'toggle', label: 'Cache Results', key: 'cacheResults' },
  {
    type: 'slider',
    label: 'Cache Expiry',
    key: 'cacheExpiryHours',
    min: 1,
    max: 168,
    step: 1,
    format: (v) => `${v}h`,
    indent: true,
    muted: (p) => !p.cacheResults,
  },
];
