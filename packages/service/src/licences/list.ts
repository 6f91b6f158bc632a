// The licences of what ships, as `scripts/gen-licenses` writes them during the build. The list is read when it is
// first asked for; a list that is missing or unreadable is reported, and read again at the next request.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import type { DataSourceLicense } from '../model.js';

export const LICENSES_UNAVAILABLE = 'License information is not available.';

/** Where the build writes the list: build/licenses.json at the top of the repository. */
export function defaultLicensesPath(): string {
  return fileURLToPath(new URL('../../../../build/licenses.json', import.meta.url));
}

const httpsUrl = z
  .string()
  .url()
  .refine((url) => url.startsWith('https://'), 'only https addresses');

export const licenseListSchema = z.array(
  z.object({
    id: z.string().min(1),
    name: z.string().min(1),
    usedFor: z.string(),
    licenseName: z.string().min(1),
    copyright: z.string(),
    licenseUrl: httpsUrl.optional(),
    licenseText: z.string().min(1),
  }),
);

/** The list from the file at `path`; null stands for a build that ships no list (an empty one). */
export function licenceSource(path: string | null): () => DataSourceLicense[] {
  if (path === null) return () => [];
  let list: DataSourceLicense[] | null = null;
  return () => {
    if (list) return list;
    try {
      const parsed = licenseListSchema.safeParse(JSON.parse(readFileSync(path, 'utf8')));
      if (!parsed.success) throw new Error(parsed.error.issues[0]?.message ?? 'not a licence list');
      list = parsed.data;
      return list;
    } catch (error) {
      console.error(`[service] the licence list ${path} cannot be read: ${(error as Error).message}`);
      throw new TRPCError({ code: 'SERVICE_UNAVAILABLE', message: LICENSES_UNAVAILABLE });
    }
  };
}
