// Project types, their labels and the nouns of their entries.

export const PROJECT_TYPES = ['album', 'ep', 'mixtape', 'book', 'setlist', 'other'] as const;
export type ProjectType = (typeof PROJECT_TYPES)[number];

export const PROJECT_TYPE_LABELS: Record<ProjectType, string> = {
  album: 'Album',
  ep: 'EP',
  mixtape: 'Mixtape',
  book: 'Book',
  setlist: 'Setlist',
  other: 'Project',
};

export const PROJECT_TYPE_NOUNS: Record<ProjectType, { singular: string; plural: string }> = {
  album: { singular: 'track', plural: 'tracks' },
  ep: { singular: 'track', plural: 'tracks' },
  mixtape: { singular: 'track', plural: 'tracks' },
  book: { singular: 'chapter', plural: 'chapters' },
  setlist: { singular: 'song', plural: 'songs' },
  other: { singular: 'item', plural: 'items' },
};

export function isProjectType(value: unknown): value is ProjectType {
  return typeof value === 'string' && (PROJECT_TYPES as readonly string[]).includes(value);
}

/** A type outside the list reads as a plain project. */
export const projectType = (value: unknown): ProjectType => (isProjectType(value) ? value : 'other');

export const typeLabel = (type: unknown): string => PROJECT_TYPE_LABELS[projectType(type)];
export const pluralNoun = (type: unknown): string => PROJECT_TYPE_NOUNS[projectType(type)].plural;

/** "<count> / <target> <plural>" with a target above 0, else "<count> <singular or plural>". */
export function entryCountText(type: unknown, count: number, target: number | null | undefined): string {
  const nouns = PROJECT_TYPE_NOUNS[projectType(type)];
  if (target != null && target > 0) return `${count} / ${target} ${nouns.plural}`;
  return `${count} ${count === 1 ? nouns.singular : nouns.plural}`;
}

/** The types whose workspace shows an estimated runtime; books and plain projects show the entry count. */
export const HAS_RUNTIME: ReadonlySet<ProjectType> = new Set(['album', 'ep', 'mixtape', 'setlist']);
