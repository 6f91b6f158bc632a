// The views the sidebar switches between, and the songs home's project filter.

export type AppView = 'songs' | 'projects' | 'rhyme' | 'recorder' | 'timestamps';

/** Views other than the songs home, which the sidebar lists only once they are built. */
export type OptionalView = Exclude<AppView, 'songs'>;

/** "all", "unfiled" or a project id. */
export type ProjectScope = 'all' | 'unfiled' | (string & {});
