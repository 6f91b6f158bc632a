import type { IncomingMessage, ServerResponse } from 'node:http';

export const APP_ORIGIN = 'versari://localhost';
const LOOPBACK_ORIGIN = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/;

export interface CorsPolicy {
  /** Origins allowed besides the application's own. */
  extraOrigins: readonly string[];
  /** Pages served from a loopback port (browser tests) may call in too. */
  allowLoopback: boolean;
}

export function isAllowedOrigin(origin: string, policy: CorsPolicy): boolean {
  return (
    origin === APP_ORIGIN ||
    policy.extraOrigins.includes(origin) ||
    (policy.allowLoopback && LOOPBACK_ORIGIN.test(origin))
  );
}

/**
 * Sets the CORS headers of an answer. Returns false for a preflight that was answered here (the
 * caller sends nothing more).
 */
export function applyCors(req: IncomingMessage, res: ServerResponse, policy: CorsPolicy): boolean {
  res.setHeader('Vary', 'Origin');
  const origin = req.headers.origin;
  const allowed = origin !== undefined && isAllowedOrigin(origin, policy);
  if (allowed) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Access-Control-Expose-Headers', 'x-versari-time');
  }
  if (req.method !== 'OPTIONS') return true;
  if (allowed) {
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
    res.setHeader('Access-Control-Allow-Headers', 'authorization, content-type, x-versari-client');
    res.setHeader('Access-Control-Max-Age', '600');
  }
  res.writeHead(allowed ? 204 : 403, { 'Cache-Control': 'no-store' });
  res.end();
  return false;
}
