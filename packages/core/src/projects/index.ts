// Projects: covers, types, derived values, the service's queries and the projects view.
export * from './cover';
export * from './CoverArt';
export * from './types';
export * from './stats';
export * from './trash/age-label';
