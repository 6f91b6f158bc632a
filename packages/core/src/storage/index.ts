// Account-scoped names of everything stored locally, and local storage access that never throws.
export * from './accountScope';
export * from './localStore';
