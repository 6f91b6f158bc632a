import { dirname, join } from 'node:path';

import { aiSettingsFromEnv } from './ai/gateway.js';
import { isVersion } from './clientVersion.js';
import { defaultDatabasePath } from './db/open.js';
import { defaultLicensesPath } from './licences/list.js';
import { DESKTOP_CLIENT_ID, DESKTOP_REDIRECT_URI, STAND_IN_PROVIDERS } from './providers/standIns.js';
import type { WorkerLexicon } from './lexicon/worker-lexicon.js';
import { startService } from './server.js';

const DEFAULT_PORT = 8787;

function portFromEnv(): number {
  const raw = process.env.VERSARI_SERVICE_PORT;
  if (raw === undefined || raw === '') return DEFAULT_PORT;
  const port = Number(raw);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`VERSARI_SERVICE_PORT must be a port number (0-65535), got "${raw}".`);
    process.exit(2);
  }
  return port;
}

function minClientFromEnv(): string | null {
  const raw = process.env.VERSARI_SERVICE_MIN_CLIENT;
  if (raw === undefined || raw === '') return null;
  if (!isVersion(raw)) {
    console.error(`VERSARI_SERVICE_MIN_CLIENT must be a version like 0.1.5, got "${raw}".`);
    process.exit(2);
  }
  return raw;
}

function aiFromEnv() {
  try {
    return aiSettingsFromEnv(process.env);
  } catch (error) {
    console.error((error as Error).message);
    process.exit(2);
  }
}

/** Starts the service from the environment's settings with the word thread the entry started. */
export async function runService(wordThread: WorkerLexicon): Promise<void> {
  const port = portFromEnv();
  const ai = aiFromEnv();
  const minClientVersion = minClientFromEnv();
  const databasePath = process.env.VERSARI_SERVICE_DB || defaultDatabasePath();
  // Beside the database unless set; scripts/publish-test-release writes there.
  const releasesDir = process.env.VERSARI_SERVICE_RELEASES_DIR || join(dirname(databasePath), 'releases');
  const testHooks = process.env.VERSARI_SERVICE_TEST_HOOKS === '1';
  const licensesPath = process.env.VERSARI_LICENSES_FILE || defaultLicensesPath();
  const corsOrigins = (process.env.VERSARI_SERVICE_CORS_ORIGINS ?? '')
    .split(',')
    .map((o) => o.trim())
    .filter((o) => o !== '');
  // The providers' stand-ins, with the desktop page registered as a client of each.
  const providerStandIns =
    process.env.VERSARI_SERVICE_PROVIDER_STANDINS === '1'
      ? {
          clients: STAND_IN_PROVIDERS.map((provider) => ({
            provider,
            clientId: DESKTOP_CLIENT_ID,
            redirectUri: DESKTOP_REDIRECT_URI,
          })),
        }
      : false;
  try {
    const server = await startService({
      port,
      databasePath,
      minClientVersion,
      testHooks,
      corsOrigins,
      providerStandIns,
      wordDataThread: wordThread,
      licensesPath,
      ai,
      signingKeyPath: process.env.VERSARI_SERVICE_SIGNING_KEY || undefined,
      releasesDir,
    });
    const address = server.address();
    const bound = typeof address === 'object' && address ? address.port : port;
    console.log(`Versari service listening on http://127.0.0.1:${bound} (database ${databasePath})`);
    // The key id only: the private key never reaches a log.
    console.log(`Certificates are signed with the key ${server.signingKeyId}.`);
    if (testHooks) console.log('Test hooks are on (VERSARI_SERVICE_TEST_HOOKS=1).');
    // The address and model only: the key stays out of the log.
    if (ai) console.log(`AI features use ${ai.baseUrl} (model ${ai.model}).`);
    if (providerStandIns) console.log(`Storage provider stand-ins under http://127.0.0.1:${bound}/providers/.`);
    const stop = () => server.close(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    if (code === 'EADDRINUSE') {
      console.error(
        `Port ${port} on 127.0.0.1 is already in use. Stop the program using it or set VERSARI_SERVICE_PORT.`,
      );
    } else {
      console.error(`The service could not start: ${(error as Error).message}`);
    }
    process.exit(1);
  }
}
