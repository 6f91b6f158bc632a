import { z } from 'zod';

import { listen } from './event';
import { invoke } from './invoke';

export type DownloadEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

const downloadEvent = z.discriminatedUnion('event', [
  z.object({ event: z.literal('Started'), contentLength: z.number().int().nonnegative().nullable() }),
  z.object({ event: z.literal('Progress'), chunkLength: z.number().int().nonnegative() }),
  z.object({ event: z.literal('Finished') }),
]);

const foundUpdate = z.object({
  id: z.number().int(),
  currentVersion: z.string(),
  version: z.string(),
  date: z.string().nullable(),
  body: z.string().nullable(),
  rawJson: z.unknown(),
});

export interface Update {
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  /** The release manifest as the endpoint served it. */
  rawJson: unknown;
  /** Downloads, verifies and installs; resolves once installed, rejects with the failure's text. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

// The host sends one call's progress under a name of its own, so two calls never mix.
let calls = 0;
const pageLoad = Date.now().toString(36);

/** Asks the update endpoints for a newer version; null when there is none. */
export async function check(options: { timeout?: number } = {}): Promise<Update | null> {
  const answer = await invoke(
    'plugin:updater|check',
    options.timeout === undefined ? {} : { timeout: options.timeout },
  );
  if (answer === null) return null;
  const found = foundUpdate.parse(answer);
  return {
    currentVersion: found.currentVersion,
    version: found.version,
    date: found.date,
    body: found.body,
    rawJson: found.rawJson,
    async downloadAndInstall(onEvent) {
      calls += 1;
      const name = `updater-download-${pageLoad}-${calls}`;
      const stop = await listen<unknown>(name, ({ payload }) => {
        const parsed = downloadEvent.safeParse(payload);
        if (parsed.success) onEvent?.(parsed.data);
        else console.error('Unreadable update progress', payload);
      });
      try {
        await invoke('plugin:updater|download_and_install', { id: found.id, onEvent: name });
      } finally {
        stop();
      }
    },
  };
}
