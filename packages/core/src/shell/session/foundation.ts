// Stand-ins for the service client's helpers; replaced by imports of ../../api once it lands.

const NETWORK_MESSAGES = new Set([
  'Failed to fetch',
  'Load failed',
  'NetworkError when attempting to fetch resource.',
]);

export function isNetworkError(error: unknown): boolean {
  for (let e: unknown = error, depth = 0; e instanceof Error && depth < 4; e = e.cause, depth++) {
    if (NETWORK_MESSAGES.has(e.message)) return true;
  }
  return false;
}

let authToken = '';
export function setAuthToken(token: string): void {
  authToken = token;
}
export function getAuthToken(): string {
  return authToken;
}
