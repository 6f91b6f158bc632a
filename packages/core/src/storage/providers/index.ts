// Cloud storage providers: their OAuth connection (PKCE in a pop-up), the account's tokens and the folder
// operations of each drive.
export * from './providerIds';
export * from './providerSettings';
export * from './pkce';
export * from './tokenStore';
export * from './oauthClient';
export * from './oauthPopup';
export * from './adapters';
export * from './useStorageProviderAuth';
export * from './oauthCallback';
export * from './backupConnection';
