// Account-scoped names of everything stored locally, and local storage access that never throws.
export * from './accountScope';
export * from './localStore';
export * from './syncDatabase';
export * from './songStore';
export * from './outboxStore';
export * from './openSyncAccount';
export * from './withTimeout';
export * from './diskFull';
export * from './clientId';
export * from './draftJournalStore';
