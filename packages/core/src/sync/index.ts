// Songs and preferences in step with the service: the outbox merge, the sync engines, the song transport and the
// hooks through which the application reads and writes songs.
export * from './outbox';
export * from './outboxLock';
export * from './engine';
export * from './songMapping';
export * from './songTransport';
export * from './syncErrorLimiter';
export * from './prefsSyncEngine';
export * from './AccountSyncProvider';
export * from './useSongSync';
export * from './usePreferencesSync';
