import { request } from 'node:http';

import { TRPCClientError } from '@trpc/client';

import type { AppRouter } from './routers/_app.js';

/** The tRPC error a call failed with; fails the test when it succeeded. */
export async function failure(promise: Promise<unknown>): Promise<TRPCClientError<AppRouter>> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof TRPCClientError) return error as TRPCClientError<AppRouter>;
    throw error;
  }
  throw new Error('expected the call to fail');
}

/** POSTs a form from a chosen loopback address (127.0.0.0/8); answers the status. */
export function postFormFrom(
  localAddress: string,
  url: string,
  fields: Record<string, string>,
): Promise<number> {
  return new Promise((resolve, reject) => {
    const body = new URLSearchParams(fields).toString();
    const req = request(
      url,
      {
        method: 'POST',
        localAddress,
        headers: { 'content-type': 'application/x-www-form-urlencoded' },
      },
      (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode ?? 0));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/** A signed-out `auth.login` from a chosen loopback address; answers the status it got. */
export function postLoginFrom(
  localAddress: string,
  baseUrl: string,
  email: string,
  password: string,
): Promise<number> {
  return new Promise((resolve, reject) => {
    const req = request(
      `${baseUrl}/api/trpc/auth.login`,
      { method: 'POST', localAddress, agent: false, headers: { 'content-type': 'application/json' } },
      (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode ?? 0));
      },
    );
    req.on('error', reject);
    req.end(JSON.stringify({ json: { email, password } }));
  });
}
