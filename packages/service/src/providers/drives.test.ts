// The stand-ins' drives belong to the account that signed in on the consent page: two accounts connected through
// one client (as every desktop shares one) never see, fetch or remove each other's backups.
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import Database from 'better-sqlite3';

import { startTestService, type TestService, type TestUser } from '../testing.js';
import { MAX_FOLDER_ENTRIES, TOO_DEEP, TOO_MANY_ENTRIES } from './folders.js';
import { STAND_IN_PROVIDERS, standInAddresses, type StandInProvider } from './standIns.js';

const CLIENT_ID = 'shared-desktop';
const REDIRECT = 'http://127.0.0.1:9/oauth-callback.html';

let service: TestService;
beforeAll(async () => {
  service = await startTestService({ providerStandIns: true });
  for (const provider of STAND_IN_PROVIDERS)
    await service.registerProviderClient(provider, CLIENT_ID, REDIRECT);
}, 60_000);
afterAll(() => service?.stop());

const AUTHORIZE: Record<StandInProvider, string> = {
  dropbox: '/oauth2/authorize',
  onedrive: '/common/oauth2/v2.0/authorize',
  'google-drive': '/o/oauth2/v2/auth',
};
const TOKEN: Record<StandInProvider, string> = {
  dropbox: '/oauth2/token',
  onedrive: '/common/oauth2/v2.0/token',
  'google-drive': '/token',
};

interface Consent {
  status: number;
  /** The redirect's query, when the page redirected. */
  query: URLSearchParams | null;
  text: string;
  verifier: string;
}

/** The consent page's form sent as a user would send it, with the sign-in fields given. */
async function consent(provider: StandInProvider, fields: Record<string, string>): Promise<Consent> {
  const verifier = randomBytes(32).toString('base64url');
  const url = `${standInAddresses(service.url)[provider].authBase}${AUTHORIZE[provider]}`;
  const form = new URLSearchParams({
    client_id: CLIENT_ID,
    redirect_uri: REDIRECT,
    response_type: 'code',
    state: 'st',
    code_challenge: createHash('sha256').update(verifier).digest('base64url'),
    code_challenge_method: 'S256',
    ...fields,
  });
  const shown = await fetch(`${url}?${form.toString()}`);
  expect(shown.status).toBe(200);
  const answer = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form.toString(),
    redirect: 'manual',
  });
  const location = answer.headers.get('location');
  return {
    status: answer.status,
    query: location ? new URL(location).searchParams : null,
    text: await answer.text(),
    verifier,
  };
}

async function exchange(provider: StandInProvider, code: string, verifier: string): Promise<Response> {
  return fetch(`${standInAddresses(service.url)[provider].tokenBase}${TOKEN[provider]}`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({
      grant_type: 'authorization_code',
      code,
      client_id: CLIENT_ID,
      redirect_uri: REDIRECT,
      code_verifier: verifier,
    }).toString(),
  });
}

async function connect(provider: StandInProvider, account: TestUser): Promise<string> {
  const answer = await consent(provider, {
    decision: 'allow',
    email: account.email,
    password: account.password,
  });
  const code = answer.query?.get('code');
  if (!code) throw new Error(`no code: ${answer.status} ${answer.text}`);
  const tokens = (await (await exchange(provider, code, answer.verifier)).json()) as { access_token: string };
  return tokens.access_token;
}

interface Drive {
  /** Names at the top of the drive. */
  top(token: string): Promise<string[]>;
  /** Names in a folder at the top, with each file's id. */
  inside(token: string, folder: string): Promise<{ name: string; id: string }[]>;
  /** Status of a download of the file. */
  download(token: string, id: string): Promise<number>;
  /** Removes a folder at the top by its name. */
  remove(token: string, folder: string): Promise<void>;
}

const auth = (token: string) => ({ authorization: `Bearer ${token}` });
/** The status, with the body read so that the connection is free again. */
const statusOf = async (answer: Promise<Response>): Promise<number> => {
  const done = await answer;
  await done.arrayBuffer();
  return done.status;
};
const api = (provider: StandInProvider) => standInAddresses(service.url)[provider].apiBase;

async function dropboxList(token: string, path: string): Promise<{ name: string; id: string }[]> {
  const answer = await fetch(`${api('dropbox')}/2/files/list_folder`, {
    method: 'POST',
    headers: { ...auth(token), 'content-type': 'application/json' },
    body: JSON.stringify({ path }),
  });
  if (answer.status === 409) return (await answer.arrayBuffer(), []);
  // Dropbox downloads a file by its path.
  const body = (await answer.json()) as { entries: { name: string; path_lower: string }[] };
  return body.entries.map((entry) => ({ name: entry.name, id: entry.path_lower }));
}

async function graphList(token: string, path: string): Promise<{ name: string; id: string }[]> {
  const at = path === '' ? '/root/children' : `/root:/${encodeURIComponent(path)}:/children`;
  const answer = await fetch(`${api('onedrive')}/v1.0/me/drive${at}`, { headers: auth(token) });
  if (answer.status === 404) return (await answer.arrayBuffer(), []);
  const body = (await answer.json()) as { value: { name: string; id: string }[] };
  return body.value.map(({ name, id }) => ({ name, id }));
}

async function googleList(token: string, parent: string): Promise<{ name: string; id: string }[]> {
  const q = `'${parent}' in parents and trashed = false`;
  const answer = await fetch(
    `${api('google-drive')}/drive/v3/files?q=${encodeURIComponent(q)}&fields=files(id,name)`,
    { headers: auth(token) },
  );
  const body = (await answer.json()) as { files: { name: string; id: string }[] };
  return body.files;
}

const googleFolder = async (token: string, name: string) =>
  (await googleList(token, 'root')).find((item) => item.name === name)?.id;

const DRIVES: Record<StandInProvider, Drive> = {
  dropbox: {
    top: async (token) => (await dropboxList(token, '')).map((item) => item.name),
    inside: (token, folder) => dropboxList(token, `/${folder}`),
    download: (token, id) =>
      statusOf(
        fetch(`${service.url}/providers/dropbox/content/2/files/download`, {
          method: 'POST',
          headers: { ...auth(token), 'dropbox-api-arg': JSON.stringify({ path: id }) },
        }),
      ),
    remove: async (token, folder) =>
      void (await statusOf(
        fetch(`${api('dropbox')}/2/files/delete_v2`, {
          method: 'POST',
          headers: { ...auth(token), 'content-type': 'application/json' },
          body: JSON.stringify({ path: `/${folder}` }),
        }),
      )),
  },
  onedrive: {
    top: async (token) => (await graphList(token, '')).map((item) => item.name),
    inside: (token, folder) => graphList(token, folder),
    download: (token, id) =>
      statusOf(fetch(`${api('onedrive')}/v1.0/me/drive/items/${id}/content`, { headers: auth(token) })),
    remove: async (token, folder) =>
      void (await statusOf(
        fetch(`${api('onedrive')}/v1.0/me/drive/root:/${encodeURIComponent(folder)}`, {
          method: 'DELETE',
          headers: auth(token),
        }),
      )),
  },
  'google-drive': {
    top: async (token) => (await googleList(token, 'root')).map((item) => item.name),
    inside: async (token, folder) => {
      const id = await googleFolder(token, folder);
      return id ? googleList(token, id) : [];
    },
    download: (token, id) =>
      statusOf(fetch(`${api('google-drive')}/drive/v3/files/${id}?alt=media`, { headers: auth(token) })),
    remove: async (token, folder) => {
      // The other account's folder id, as a program that learnt it would send it.
      const id = (await googleFolder(token, folder)) ?? folder;
      await statusOf(
        fetch(`${api('google-drive')}/drive/v3/files/${id}`, { method: 'DELETE', headers: auth(token) }),
      );
    },
  },
};

describe.each(STAND_IN_PROVIDERS)('%s stand-in', (provider) => {
  test('"Allow" needs a Versari sign-in: none, a wrong password and an unknown account give no code', async () => {
    const account = await service.createUser();
    const refusals: Record<string, string>[] = [
      {},
      { email: account.email, password: 'not the password' },
      { email: 'nobody@example.com', password: 'whatever it is' },
    ];
    for (const fields of refusals) {
      const answer = await consent(provider, { decision: 'allow', ...fields });
      expect({ status: answer.status, query: answer.query }).toEqual({ status: 401, query: null });
      expect(answer.text).toMatch(
        /Sign in with your Versari account to allow this\.|Incorrect email or password\./,
      );
    }
    // "Deny" needs none.
    const denied = await consent(provider, { decision: 'deny' });
    expect(Object.fromEntries(denied.query ?? [])).toEqual({ error: 'access_denied', state: 'st' });
  });

  test("two accounts through one client: each token reaches only its owner's drive", async () => {
    const alice = await service.createUser();
    const bob = await service.createUser();
    const aliceToken = await connect(provider, alice);
    const bobToken = await connect(provider, bob);
    const client = service.client({ token: alice.token });
    await client.song.create.mutate({
      id: `song_drive_${provider.replace('-', '_')}`,
      title: 'Hers',
      lyrics: 'her words',
    });
    await client.storage.backupAll.mutate({ provider, basePath: 'Alice Backups', accessToken: aliceToken });
    const drive = DRIVES[provider];
    const [file] = await drive.inside(aliceToken, 'Alice Backups');
    if (!file) throw new Error('no backup written');
    expect(await drive.download(aliceToken, file.id)).toBe(200);

    // Bob's connection, and a backup of his sent with Alice's folder name, stay in his drive.
    expect(await drive.top(bobToken)).toEqual([]);
    expect(await drive.inside(bobToken, 'Alice Backups')).toEqual([]);
    expect(await drive.download(bobToken, file.id)).not.toBe(200);
    await drive.remove(bobToken, 'Alice Backups');
    await service.client({ token: bob.token }).storage.backupAll.mutate({
      provider,
      basePath: 'Alice Backups',
      accessToken: bobToken,
    });
    expect(await drive.top(aliceToken)).toEqual(['Alice Backups']);
    expect(await drive.inside(aliceToken, 'Alice Backups')).toEqual([file]);
    expect(await drive.download(aliceToken, file.id)).toBe(200);
  });

  test('a title of 79 letters and an emoji is cut before the emoji, as in a folder on this computer', async () => {
    const account = await service.createUser();
    const token = await connect(provider, account);
    const client = service.client({ token: account.token });
    const title = `${'a'.repeat(79)}\u{1F3B8}`;
    await client.song.create.mutate({ id: `song_cut_${provider}`, title, lyrics: '' });
    await client.storage.backupAll.mutate({ provider, basePath: 'Cut', accessToken: token });
    const local = mkdtempSync(join(tmpdir(), 'versari-cut-'));
    try {
      await client.storage.backupAll.mutate({ provider: 'local', basePath: local });
      const titleOf = (name: string) => name.slice(0, name.indexOf(' ['));
      const names = [
        ...(await DRIVES[provider].inside(token, 'Cut')).map((f) => f.name),
        ...readdirSync(local),
      ];
      expect(names.map(titleOf)).toEqual(['a'.repeat(79), 'a'.repeat(79)]);
    } finally {
      rmSync(local, { recursive: true, force: true });
    }
  });
});

/** Creates a folder at the top of the drive through each provider's own API; answers the status and the body. */
const CREATE_AT_TOP: Record<StandInProvider, (token: string, name: string) => Promise<[number, string]>> = {
  dropbox: (token, name) =>
    answered(
      fetch(`${api('dropbox')}/2/files/create_folder_v2`, {
        method: 'POST',
        headers: { ...auth(token), 'content-type': 'application/json' },
        body: JSON.stringify({ path: `/${name}` }),
      }),
    ),
  onedrive: (token, name) =>
    answered(
      fetch(`${api('onedrive')}/v1.0/me/drive/root/children`, {
        method: 'POST',
        headers: { ...auth(token), 'content-type': 'application/json' },
        body: JSON.stringify({ name, folder: {}, '@microsoft.graph.conflictBehavior': 'rename' }),
      }),
    ),
  'google-drive': (token, name) =>
    answered(
      fetch(`${api('google-drive')}/drive/v3/files`, {
        method: 'POST',
        headers: { ...auth(token), 'content-type': 'application/json' },
        body: JSON.stringify({ name, mimeType: 'application/vnd.google-apps.folder', parents: ['root'] }),
      }),
    ),
};

async function answered(answer: Promise<Response>): Promise<[number, string]> {
  const done = await answer;
  return [done.status, await done.text()];
}

describe.each(STAND_IN_PROVIDERS)('%s stand-in folder bounds', (provider) => {
  test(`a folder holding ${MAX_FOLDER_ENTRIES} items takes no further one`, async () => {
    const account = await service.createUser();
    const token = await connect(provider, account);
    const db = new Database(service.databasePath);
    try {
      const insert = db.prepare(
        "INSERT INTO provider_items (id, provider, drive, parent_id, name, created_at) VALUES (?, ?, ?, 'root', ?, 0)",
      );
      db.transaction(() => {
        for (let i = 1; i < MAX_FOLDER_ENTRIES; i++)
          insert.run(`${provider}-${account.id}-${i}`, provider, `account:${account.id}`, `f${i}`);
      })();
    } finally {
      db.close();
    }
    expect((await CREATE_AT_TOP[provider](token, 'last'))[0]).toBeLessThan(300);
    const [status, body] = await CREATE_AT_TOP[provider](token, 'one more');
    expect(status).toBe(400);
    expect(body).toContain(TOO_MANY_ENTRIES);
  });
});

test('a Dropbox folder path of 65 levels is refused; 64 are made', async () => {
  const account = await service.createUser();
  const token = await connect('dropbox', account);
  const create = (levels: number, top: string) =>
    answered(
      fetch(`${api('dropbox')}/2/files/create_folder_v2`, {
        method: 'POST',
        headers: { ...auth(token), 'content-type': 'application/json' },
        body: JSON.stringify({ path: `/${top}${'/d'.repeat(levels - 1)}` }),
      }),
    );
  const [deep, body] = await create(65, 'a');
  expect([deep, JSON.parse(body)]).toEqual([400, expect.objectContaining({ message: TOO_DEEP })]);
  expect(await DRIVES.dropbox.top(token)).toEqual([]);
  const [made, madeBody] = await create(64, 'b');
  expect(made).toBe(200);
  const { metadata } = JSON.parse(madeBody) as { metadata: { path_display: string } };
  expect(metadata.path_display.split('/')).toHaveLength(65);
});

test('while 2,000 songs are backed up to a drive the service answers other requests', async () => {
  const account = await service.createUser();
  const token = await connect('dropbox', account);
  const db = new Database(service.databasePath);
  const insert = db.prepare(
    `INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq)
       VALUES (?, ?, ?, 'words of the song', 0, 0, ?)`,
  );
  db.transaction(() => {
    for (let i = 0; i < 2000; i++) insert.run(`song_drive_many_${i}`, account.id, `Song ${i}`, i + 1);
  })();
  db.close();
  const backedUp = () =>
    service.rows<{ n: number }>(
      "SELECT COUNT(*) AS n FROM provider_items WHERE drive = ? AND kind = 'file'",
      `account:${account.id}`,
    )[0]?.n ?? 0;
  let answered = false;
  const run = service
    .client({ token: account.token })
    .storage.backupAll.mutate({ provider: 'dropbox', basePath: 'Many', accessToken: token })
    .finally(() => (answered = true));
  // A health answer with part of the run written: a run that holds the service lets none in between.
  let between = false;
  while (!answered && !between) {
    expect((await fetch(`${service.url}/healthz`)).status).toBe(200);
    const written = backedUp();
    between = !answered && written > 0 && written < 2000;
  }
  expect(await run).toEqual({ succeeded: 2000, failed: 0 });
  expect(between).toBe(true);
  expect(backedUp()).toBe(2000);
});
