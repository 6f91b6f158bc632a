// Stand-ins for the page foundation's storage and client helpers; replaced by imports of
// ../../storage and ../../api once those land.

export function accountScopedKey(key: string, accountId: string): string {
  if (typeof accountId !== 'string' || accountId === '') {
    throw new TypeError('accountScopedKey: accountId must be a non-empty string');
  }
  return `${key}:${accountId}`;
}

export function readLocal(name: string): string | null {
  try {
    return globalThis.localStorage?.getItem(name) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(name: string, text: string): void {
  try {
    globalThis.localStorage?.setItem(name, text);
  } catch {
    // Storage full or disabled: dropped.
  }
}

export function removeLocal(name: string): void {
  try {
    globalThis.localStorage?.removeItem(name);
  } catch {
    // dropped
  }
}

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
