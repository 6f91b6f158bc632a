// Loopback stand-ins for the three cloud storage providers, each a real OAuth 2.0 server with the folder calls
// the page makes and the drives the service's backups write to. A drive belongs to the Versari account that signed
// in on the consent page; a token opens only its owner's drive, whichever client it was issued to.
import type { IncomingMessage, ServerResponse } from 'node:http';

import { z } from 'zod';

import type { Db } from '../db/open.js';
import type { Clock } from '../services.js';
import type { CloudDrives } from '../backups/cloudFolder.js';
import { standInBackupDrives } from './backupDrives.js';
import { dropboxApi, dropboxContent } from './dropboxApi.js';
import { FolderTree } from './folders.js';
import { googleDriveApi } from './googleDriveApi.js';
import { graphApi } from './graphApi.js';
import { bearer, providerCors, readJson, sendJson } from './http.js';
import { OAuthServer, type ConsentSignIn, type Grant } from './oauthServer.js';

export const STAND_IN_PREFIX = '/providers';
export const STAND_IN_PROVIDERS = ['dropbox', 'onedrive', 'google-drive'] as const;
export type StandInProvider = (typeof STAND_IN_PROVIDERS)[number];
/** The client id `make run` registers for the desktop page. */
export const DESKTOP_CLIENT_ID = 'versari-desktop';
export const DESKTOP_REDIRECT_URI = 'versari://localhost/oauth-callback.html';

export interface ProviderStandInOptions {
  /** Lifetime of an access token; 3600 s by default. */
  accessLifetimeSeconds?: number;
  /** Entries per listing page; 100 by default. */
  pageSize?: number;
  clients?: readonly { provider: StandInProvider; clientId: string; redirectUri: string }[];
}

/** Each provider's three addresses under the service, as the page's settings name them. */
export function standInAddresses(
  serviceUrl: string,
): Record<StandInProvider, { authBase: string; tokenBase: string; apiBase: string }> {
  const at = (provider: StandInProvider, part: string) =>
    `${serviceUrl}${STAND_IN_PREFIX}/${provider}/${part}`;
  return {
    dropbox: {
      authBase: at('dropbox', 'www'),
      tokenBase: at('dropbox', 'api'),
      apiBase: at('dropbox', 'api'),
    },
    onedrive: {
      authBase: at('onedrive', 'login'),
      tokenBase: at('onedrive', 'login'),
      apiBase: at('onedrive', 'graph'),
    },
    'google-drive': {
      authBase: at('google-drive', 'accounts'),
      tokenBase: at('google-drive', 'oauth2'),
      apiBase: at('google-drive', 'apis'),
    },
  };
}

interface Routes {
  label: string;
  authorize: string;
  token: string;
  api: string;
  /** Where files are downloaded, when not under `api`. */
  content?: string;
  unauthorized: unknown;
}

const ROUTES: Record<StandInProvider, Routes> = {
  dropbox: {
    label: 'Dropbox',
    authorize: '/www/oauth2/authorize',
    token: '/api/oauth2/token',
    api: '/api/2',
    content: '/content/2',
    unauthorized: { error_summary: 'invalid_access_token/', error: { '.tag': 'invalid_access_token' } },
  },
  onedrive: {
    label: 'Microsoft OneDrive',
    authorize: '/login/common/oauth2/v2.0/authorize',
    token: '/login/common/oauth2/v2.0/token',
    api: '/graph/v1.0/me/drive',
    unauthorized: { error: { code: 'InvalidAuthenticationToken', message: 'Access token is invalid.' } },
  },
  'google-drive': {
    label: 'Google Drive',
    authorize: '/accounts/o/oauth2/v2/auth',
    token: '/oauth2/token',
    api: '/apis/drive/v3',
    unauthorized: { error: { code: 401, message: 'Invalid Credentials', status: 'UNAUTHENTICATED' } },
  },
};

const isStandIn = (provider: string): provider is StandInProvider =>
  (STAND_IN_PROVIDERS as readonly string[]).includes(provider);

const clientInput = z.object({
  provider: z.enum(STAND_IN_PROVIDERS),
  clientId: z.string().min(1).max(200),
  redirectUri: z.string().url().max(2000),
});

export class ProviderStandIns {
  private readonly servers: Record<StandInProvider, OAuthServer>;
  private readonly pageSize: number;

  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    signIn: ConsentSignIn,
    options: ProviderStandInOptions = {},
  ) {
    const settings = { accessLifetimeSeconds: options.accessLifetimeSeconds ?? 3600 };
    this.pageSize = Math.max(1, options.pageSize ?? 100);
    const server = (provider: StandInProvider) =>
      new OAuthServer(db, clock, provider, ROUTES[provider].label, settings, signIn);
    this.servers = {
      dropbox: server('dropbox'),
      onedrive: server('onedrive'),
      'google-drive': server('google-drive'),
    };
    for (const client of options.clients ?? [])
      this.registerClient(client.provider, client.clientId, client.redirectUri);
  }

  /** Where the service's backups to these providers go: the drive each access token opens. */
  backupDrives(): CloudDrives {
    return standInBackupDrives({
      labelOf: (provider) => (isStandIn(provider) ? ROUTES[provider].label : null),
      treeFor: (provider, accessToken) => {
        if (!isStandIn(provider)) return null;
        const grant = this.servers[provider].grantOf(accessToken);
        return grant ? this.driveOf(grant) : null;
      },
    });
  }

  private driveOf(grant: Grant): FolderTree {
    return new FolderTree(this.db, this.clock, grant.provider, `account:${grant.owner}`);
  }

  registerClient(provider: StandInProvider, clientId: string, redirectUri: string): void {
    OAuthServer.registerClient(this.db, provider, clientId, redirectUri);
  }

  /** The test hook that registers a client: {provider, clientId, redirectUri}. */
  async registerFromRequest(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const input = clientInput.safeParse(await readJson(req));
    if (req.method !== 'POST' || !input.success) {
      sendJson(res, 400, { error: 'Expected {provider, clientId, redirectUri}.' });
      return;
    }
    this.registerClient(input.data.provider, input.data.clientId, input.data.redirectUri);
    sendJson(res, 200, { ok: true });
  }

  /** Answers a request under /providers/; false for any other address. */
  async handle(req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean> {
    if (!url.pathname.startsWith(`${STAND_IN_PREFIX}/`)) return false;
    const rest = url.pathname.slice(STAND_IN_PREFIX.length + 1);
    const slash = rest.indexOf('/');
    const provider = STAND_IN_PROVIDERS.find((id) => id === (slash < 0 ? rest : rest.slice(0, slash)));
    if (!provider || slash < 0) return false;
    const path = rest.slice(slash);
    const routes = ROUTES[provider];
    const server = this.servers[provider];
    if (path === routes.authorize) {
      await server.authorize(req, res, url);
      return true;
    }
    if (!providerCors(req, res)) return true;
    if (path === routes.token) {
      await server.token(req, res);
      return true;
    }
    const under = (base: string | undefined) =>
      base !== undefined && (path === base || path.startsWith(`${base}/`));
    const content = under(routes.content);
    if (!content && !under(routes.api)) return false;
    const grant = server.grantOf(bearer(req));
    if (!grant) {
      sendJson(res, 401, routes.unauthorized, 'Unauthorized');
      return true;
    }
    const tree = this.driveOf(grant);
    const apiPath = path.slice((content ? routes.content : routes.api)?.length ?? 0);
    if (content) dropboxContent(req, res, apiPath, tree);
    else if (provider === 'dropbox') await dropboxApi(req, res, apiPath, tree, this.pageSize);
    else if (provider === 'onedrive') await graphApi(req, res, url, apiPath, tree, this.pageSize);
    else await googleDriveApi(req, res, url, apiPath, tree, this.pageSize);
    return true;
  }
}
