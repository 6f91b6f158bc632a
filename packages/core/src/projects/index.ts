// Projects: the cover record and its tile.
export * from './cover';
export * from './CoverArt';
