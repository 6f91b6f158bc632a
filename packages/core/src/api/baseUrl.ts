// The service's address: set by the host (or a test) in `__VERSARI_CONFIG__`, else at build time, else the local
// stand-in service.

export const DEFAULT_API_BASE_URL = 'http://127.0.0.1:8787';

declare global {
  var __VERSARI_CONFIG__:
    { apiBaseUrl?: unknown; releaseBaseUrl?: unknown; storageProviders?: unknown } | undefined;
}

/** Drops a trailing "/api" or "/api/", then one trailing "/". */
export function normalizeApiBaseUrl(value: string): string {
  let url = value;
  if (url.endsWith('/api/')) url = url.slice(0, -'/api/'.length);
  else if (url.endsWith('/api')) url = url.slice(0, -'/api'.length);
  if (url.endsWith('/')) url = url.slice(0, -1);
  return url;
}

function isHttpUrl(value: string): boolean {
  try {
    const { protocol } = new URL(value);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

const isSet = (value: unknown) => value !== undefined && value !== null && value !== '';

export interface ResolvedApiBaseUrl {
  url: string;
  /** Why the configured address was not used. */
  error: string | null;
}

/** The first address that is set; a malformed one gives way to the default. */
export function resolveApiBaseUrl(...candidates: unknown[]): ResolvedApiBaseUrl {
  const chosen = candidates.find(isSet);
  if (chosen === undefined) return { url: DEFAULT_API_BASE_URL, error: null };
  const url = typeof chosen === 'string' ? normalizeApiBaseUrl(chosen) : '';
  if (!isHttpUrl(url)) {
    return {
      url: DEFAULT_API_BASE_URL,
      error: `Service address is not a valid http(s) URL: ${String(chosen)}`,
    };
  }
  return { url, error: null };
}

function configuredApiBaseUrl(): string {
  const resolved = resolveApiBaseUrl(
    globalThis.__VERSARI_CONFIG__?.apiBaseUrl,
    import.meta.env?.VITE_VERSARI_API_BASE_URL,
  );
  if (resolved.error) console.error(resolved.error);
  return resolved.url;
}

/** Read once, when the page's script loads. */
export const apiBaseUrl: string = configuredApiBaseUrl();
