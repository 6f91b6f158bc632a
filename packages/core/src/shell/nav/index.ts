// Navigation chrome and the songs home: presentational parts of the frame, which owns their state.
export * from './EmailVerifyBanner';
export * from './NewSongTemplateMenu';
export * from './ProjectScopePicker';
export * from './Sidebar';
export * from './song-card-text';
export * from './SongPill';
export * from './SongsHome';
export * from './views';
