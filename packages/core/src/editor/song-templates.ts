// The lyrics a new song starts from.

export type SongTemplateId = 'blank' | 'verse-chorus' | 'haiku' | 'sonnet';

export const SONG_TEMPLATE_IDS: readonly SongTemplateId[] = ['blank', 'verse-chorus', 'haiku', 'sonnet'];

export const SONG_TEMPLATE_LABELS: Readonly<Record<SongTemplateId, string>> = {
  blank: 'Blank',
  'verse-chorus': 'Verse / Chorus',
  haiku: 'Haiku',
  sonnet: 'Sonnet',
};

/** A header followed by `empty` blank lines. */
const block = (header: string, empty: number): string[] => [header, ...Array<string>(empty).fill('')];

export const SONG_TEMPLATES: Readonly<Record<SongTemplateId, string>> = {
  blank: '',
  'verse-chorus': [
    ...block('[Verse 1]', 3),
    ...block('[Chorus]', 3),
    ...block('[Verse 2]', 3),
    ...block('[Chorus]', 1),
  ].join('\n'),
  haiku: block('[Haiku]', 4).join('\n'),
  sonnet: [
    ...block('[Quatrain 1]', 4),
    ...block('[Quatrain 2]', 4),
    ...block('[Quatrain 3]', 4),
    ...block('[Couplet]', 2),
  ].join('\n'),
};

export function isSongTemplateId(id: unknown): id is SongTemplateId {
  return typeof id === 'string' && (SONG_TEMPLATE_IDS as readonly string[]).includes(id);
}

/** The template's lyrics; the empty text for an id this version does not know. */
export function songTemplateLyrics(id: string): string {
  return isSongTemplateId(id) ? SONG_TEMPLATES[id] : '';
}
