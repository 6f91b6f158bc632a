// The service client: address, token, headers, error handling, the tRPC client and query cache, the answers'
// schemas, and the bridges to the desktop host's commands.
export * from './baseUrl';
export * from './token';
export * from './bridges';
export * from './clientHeader';
export * from './errors';
export * from './handlers';
export * from './client';
export * from './deadline';
export * from './procedures';
export * from './serviceClock';
