// Proof key for the code exchange (S256) and the state parameter, from the system's cryptographic source.

export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomBase64Url(length: number): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(length)));
}

/** 32 random bytes: 43 characters. */
export const createCodeVerifier = (): string => randomBase64Url(32);

/** 8 random bytes: 11 characters. */
export const createOAuthState = (): string => randomBase64Url(8);

export async function codeChallengeS256(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

export function withCodeChallenge(authUrl: string, challenge: string): string {
  return `${authUrl}&code_challenge=${encodeURIComponent(challenge)}&code_challenge_method=S256`;
}
