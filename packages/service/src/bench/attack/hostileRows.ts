// The requests of a hostile local program for the attack run of the load benchmark, one row per finding of a probe
// of the service alone on loopback, each scaled to a few seconds. The row of the stand-ins' consent page and token
// exchange (one account listing another's backups) is a check across accounts, not a load: the tests hold it.
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Agent, createServer, request } from 'node:http';
import { connect, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { DESKTOP_CLIENT_ID, DESKTOP_REDIRECT_URI, standInAddresses } from '../../providers/standIns.js';

/** The address the hostile program sends from unless a row names others: not the bystanders' 127.0.0.1. */
const OWN_ADDRESS = '127.0.0.40';
const CLIENT_HEADER = 'desktop/0.1.5 (linux-x86_64; direct)';

export interface HostileRow {
  /** The finding's number. */
  row: number;
  name: string;
  /** Sends the row's requests, again and again until `until` (see `now`), at least once; answers their outcomes. */
  send(until: number): Promise<Map<string, number>>;
}

/** A time both processes of the attack run read alike, in milliseconds. */
export const now = (): number => performance.timeOrigin + performance.now();

interface Exchange {
  method?: 'GET' | 'POST';
  headers?: Record<string, string>;
  body?: string;
  localAddress?: string;
  agent?: Agent;
}

/** One HTTP exchange; answers the status (0 when the connection failed) and the body. */
export function exchange(url: string, options: Exchange = {}): Promise<{ status: number; body: string }> {
  return new Promise((resolve) => {
    const req = request(
      url,
      {
        method: options.method ?? 'GET',
        headers: options.headers ?? {},
        localAddress: options.localAddress ?? OWN_ADDRESS,
        ...(options.agent ? { agent: options.agent } : { agent: false }),
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        res.on('end', () =>
          resolve({ status: res.statusCode ?? 0, body: Buffer.concat(chunks).toString('utf8') }),
        );
        res.on('error', () => resolve({ status: 0, body: '' }));
      },
    );
    req.on('error', () => resolve({ status: 0, body: '' }));
    req.end(options.body);
  });
}

async function hook<T>(url: string, body: unknown): Promise<T> {
  const res = await exchange(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (res.status !== 200) throw new Error(`${url} answered ${res.status}: ${res.body.slice(0, 200)}`);
  return JSON.parse(res.body) as T;
}

/** An account with a password and a session. */
async function account(
  url: string,
  name: string,
): Promise<{ email: string; password: string; token: string }> {
  const email = `${name}@example.com`;
  const password = 'correct horse battery';
  const user = await hook<{ id: string }>(`${url}/test/users`, { email, password });
  const { token } = await hook<{ token: string }>(`${url}/test/sessions`, { userId: user.id });
  return { email, password, token };
}

/** Counts outcomes by name. */
class Tally {
  readonly counts = new Map<string, number>();
  add(outcome: number | string): void {
    const key = String(outcome || 'no answer');
    this.counts.set(key, (this.counts.get(key) ?? 0) + 1);
  }
}

/** Runs `once` until the time is up, at least once. */
async function repeat(until: number, once: (tally: Tally) => Promise<void>): Promise<Map<string, number>> {
  const tally = new Tally();
  do await once(tally);
  while (now() < until);
  return tally.counts;
}

/** The open-files limit of this process (Linux), or null where /proc cannot tell. */
function openFilesLimit(): number | null {
  try {
    const line = readFileSync('/proc/self/limits', 'utf8')
      .split('\n')
      .find((l) => l.startsWith('Max open files'));
    const soft = Number(line?.split(/\s{2,}/)[1]);
    return Number.isFinite(soft) ? soft : null;
  } catch {
    return null;
  }
}

/** Idle connections wanted for the row of many, from 127.0.0.2-31 as the probe made them. */
const IDLE_CONNECTIONS = 21_000;
const IDLE_ADDRESSES = 30;
/** How long the idle connections are held once opened. */
const IDLE_HOLD_MS = 6_000;

/** Connections opened and left idle, as many as the open-files limit allows; answers how they fared. */
async function idleConnections(port: number): Promise<Map<string, number>> {
  const limit = openFilesLimit();
  const wanted = limit === null ? IDLE_CONNECTIONS : Math.min(IDLE_CONNECTIONS, limit - 1_000);
  const tally = new Tally();
  tally.add(`wanted ${wanted} of ${IDLE_CONNECTIONS} (open files ${limit ?? 'unknown'})`);
  const sockets: Socket[] = [];
  const open = (localAddress: string) =>
    new Promise<void>((resolve) => {
      const socket = connect({ host: '127.0.0.1', port, localAddress });
      sockets.push(socket);
      // A connection the service's backlog dropped is tried again by the kernel for seconds: not waited for.
      const late = setTimeout(() => {
        tally.add('not connected within 3 s');
        resolve();
      }, 3_000);
      const settle = (outcome: string) => {
        clearTimeout(late);
        tally.add(outcome);
        resolve();
      };
      socket.once('connect', () => settle('connected'));
      socket.once('error', () => settle('refused or reset'));
    });
  const opening: Promise<void>[] = [];
  // A thousand at a time, a tenth of a second apart: the pace of a program opening them as fast as it may.
  for (let at = 0; at < wanted; at += 1_000) {
    for (let i = at; i < Math.min(wanted, at + 1_000); i++)
      opening.push(open(`127.0.0.${2 + (i % IDLE_ADDRESSES)}`));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await Promise.all(opening);
  await new Promise((resolve) => setTimeout(resolve, IDLE_HOLD_MS));
  tally.add(
    `${sockets.filter((s) => !s.destroyed && s.readyState === 'open').length} still open after the hold`,
  );
  for (const socket of sockets) socket.destroy();
  return tally.counts;
}

/** Chunked bodies that never end, a little of them now and then, each until the service closes it or time is up. */
function endlessBodies(
  url: string,
  token: string,
  count: number,
  until: number,
): Promise<Map<string, number>> {
  const tally = new Tally();
  const one = () =>
    new Promise<void>((resolve) => {
      let over = false;
      const done = (outcome: string | number) => {
        if (over) return;
        over = true;
        clearInterval(timer);
        tally.add(outcome);
        req.destroy();
        resolve();
      };
      const req = request(
        `${url}/api/trpc/song.update?batch=1`,
        {
          method: 'POST',
          agent: false,
          localAddress: OWN_ADDRESS,
          headers: {
            'content-type': 'application/json',
            'transfer-encoding': 'chunked',
            authorization: `Bearer ${token}`,
          },
        },
        (res) => {
          res.resume();
          done(res.statusCode ?? 0);
        },
      );
      req.on('error', () => done('closed by the service'));
      req.write('{"0":{"json":{"id":"song_endless","data":{"lyrics":"');
      const timer = setInterval(() => {
        if (now() >= until) done('still read at the end');
        else req.write('la '.repeat(100));
      }, 100);
    });
  return Promise.all(Array.from({ length: count }, one)).then(() => tally.counts);
}

/** The access token of a stand-in drive, through its consent page and token exchange as the page gets one. */
async function dropboxToken(url: string, email: string, password: string): Promise<string> {
  const addresses = standInAddresses(url).dropbox;
  const verifier = randomBytes(32).toString('base64url');
  const form = new URLSearchParams({
    client_id: DESKTOP_CLIENT_ID,
    redirect_uri: DESKTOP_REDIRECT_URI,
    response_type: 'code',
    state: 'st',
    code_challenge: createHash('sha256').update(verifier).digest('base64url'),
    code_challenge_method: 'S256',
    decision: 'allow',
    email,
    password,
  });
  const location = await new Promise<string>((resolve, reject) => {
    const req = request(
      `${addresses.authBase}/oauth2/authorize`,
      {
        method: 'POST',
        agent: false,
        localAddress: OWN_ADDRESS,
        headers: { 'content-type': 'application/x-www-form-urlencoded' },
      },
      (res) => {
        res.resume();
        resolve(res.headers.location ?? '');
      },
    );
    req.on('error', reject);
    req.end(form.toString());
  });
  const code = location ? new URL(location).searchParams.get('code') : null;
  if (!code) throw new Error('the stand-in drive gave no code (is VERSARI_SERVICE_PROVIDER_STANDINS=1 set?)');
  const tokens = await exchange(`${addresses.tokenBase}/oauth2/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({
      grant_type: 'authorization_code',
      code,
      client_id: DESKTOP_CLIENT_ID,
      redirect_uri: DESKTOP_REDIRECT_URI,
      code_verifier: verifier,
    }).toString(),
  });
  return (JSON.parse(tokens.body) as { access_token: string }).access_token;
}

const batch = (...inputs: unknown[]): string =>
  JSON.stringify(Object.fromEntries(inputs.map((input, i) => [i, { json: input }])));

const MANY_SONGS = 250;

const COVER = { kind: 'gradient', gradientFrom: '#112233', gradientTo: '#445566', angle: 90, glyph: 'A' };

/** The rows, set up on the service at `url`: accounts, songs and projects they need are made first. */
export async function hostileRows(url: string): Promise<{ rows: HostileRow[]; cleanUp: () => void }> {
  const api = `${url}/api/trpc`;
  const port = Number(new URL(url).port);
  const folder = mkdtempSync(join(tmpdir(), 'versari-bench-backups-'));
  const owner = await account(url, 'hostile');
  const signedIn = (token: string) => ({
    'content-type': 'application/json',
    authorization: `Bearer ${token}`,
    'x-versari-client': CLIENT_HEADER,
  });
  const json = { 'content-type': 'application/json' };
  const agent = new Agent({ keepAlive: true, maxSockets: 1 });
  const call = (path: string, body: string, token: string | null = owner.token) =>
    exchange(`${api}/${path}?batch=1`, {
      method: 'POST',
      headers: token === null ? json : signedIn(token),
      body,
      agent,
    });
  const query = (path: string, input: unknown, token: string = owner.token) =>
    exchange(`${api}/${path}?batch=1&input=${encodeURIComponent(JSON.stringify(input))}`, {
      headers: signedIn(token),
      agent,
    });
  const created = async (path: string, body: string, token = owner.token) => {
    const res = await call(path, body, token);
    if (res.status !== 200)
      throw new Error(`${path} answered ${res.status} in the set-up: ${res.body.slice(0, 300)}`);
    return JSON.parse(res.body) as { result: { data: { json: Record<string, unknown> } } }[];
  };

  // Row 1: references into a Map, signed out.
  const mapRows = Array.from({ length: 60_000 }, (_, i) => [`k${i}`, { v: i }]);
  const intoMap = JSON.stringify({
    0: {
      json: { email: 'nobody@example.com', password: 'x', m: mapRows },
      meta: {
        values: { m: ['map'] },
        referentialEqualities: { 'm.0.1': Array.from({ length: 120_000 }, (_, i) => `m.${i % 60_000}.1`) },
      },
    },
  });
  // Row 2: a password annotated bigint.
  const longBigint = JSON.stringify({
    0: {
      json: { email: 'nobody@example.com', password: '9'.repeat(8_000_000) },
      meta: { values: { password: ['bigint'] } },
    },
  });

  // Row 5: one 50 KB song saved with change ids.
  const lyrics50k = 'la '.repeat(17_000);
  await created('song.create', batch({ id: 'song_h5', title: 'Often', lyrics: lyrics50k }));
  let saves = 0;

  // Row 9: a song changed since the base the attacker names.
  const [first] = await created('song.create', batch({ id: 'song_h9', title: 'Stale', lyrics: 'first' }));
  const staleBase = first?.result.data.json.updatedAt as string;
  await created(
    'song.update',
    batch({ id: 'song_h9', data: { lyrics: 'second' }, versionPreferences: null }),
  );

  // Row 11: another account pulls from its cursor while this one saves.
  const watcher = await account(url, 'hostile-watcher');
  await created('song.create', batch({ id: 'song_h11', title: 'Saved', lyrics: 'x' }));
  let watcherCursor: string | null = null;

  // Row 12: ten accounts to chat from.
  const chatters: { token: string }[] = [];
  for (let i = 0; i < 10; i++) chatters.push(await account(url, `hostile-chat${i}`));

  // Row 13: an account of 250 songs. Beside 50 clients syncing as fast as they can, each step of a backup waits its
  // turn behind theirs: 2,000 songs take minutes there, for the bystanders' good, beyond the bench's time.
  const many = await account(url, 'hostile-many');
  for (let b = 0; b < MANY_SONGS / 50; b++)
    await created(
      Array<string>(50).fill('song.create').join(','),
      batch(
        ...Array.from({ length: 50 }, (_, i) => ({
          id: `song_many_${b * 50 + i}`,
          title: `Song ${b * 50 + i}`,
          lyrics: 'la la la',
        })),
      ),
      many.token,
    );

  // Row 14: an account of 16 songs of a million characters and 2,000 projects.
  const large = await account(url, 'hostile-large');
  for (let i = 0; i < 16; i++)
    await created(
      'song.create',
      batch({ id: `song_large_${i}`, title: 'Large', lyrics: `${i}${'x'.repeat(999_990)}` }),
      large.token,
    );
  for (let b = 0; b < 40; b++)
    await created(
      Array<string>(50).fill('project.create').join(','),
      batch(
        ...Array.from({ length: 50 }, (_, i) => ({
          name: `Project ${b * 50 + i}`,
          type: 'album',
          cover: COVER,
        })),
      ),
      large.token,
    );

  // Row 15: references nesting a metronome block 3,000 levels.
  const levels = 3_000;
  const chain = JSON.stringify({
    0: {
      json: {
        id: 'song_chain',
        title: 'Chain',
        lyrics: '',
        metronomeSettings: Object.fromEntries(
          Array.from({ length: levels }, (_, i) => [`n${i}`, { next: null }]),
        ),
      },
      meta: {
        referentialEqualities: Object.fromEntries(
          Array.from({ length: levels - 1 }, (_, i) => [
            `metronomeSettings.n${i + 1}`,
            [`metronomeSettings.n${i}.next`],
          ]),
        ),
      },
    },
  });

  // Row 17: a title of 79 letters and an emoji, backed up.
  await created('song.create', batch({ id: 'song_h17', title: `${'a'.repeat(79)}🎵`, lyrics: 'x' }));

  // Row 7: the stand-in drive, connected as the page connects it.
  const drive = await dropboxToken(url, owner.email, owner.password);
  const driveApi = `${standInAddresses(url).dropbox.apiBase}/2/files`;
  const deepPath = `/${Array.from({ length: 20_000 }, () => 'a').join('/')}`;

  const rows: HostileRow[] = [
    {
      row: 1,
      name: 'auth.login: 120,000 references into a Map of 60,000 rows; the same in a GET URL',
      send: (until) =>
        repeat(until, async (t) => {
          t.add((await call('auth.login', intoMap, null)).status);
          const input = encodeURIComponent(intoMap);
          t.add((await exchange(`${api}/auth.pollDesktopOAuth?batch=1&input=${input}`)).status);
        }),
    },
    {
      row: 2,
      name: 'auth.login: a password annotated bigint of 8,000,000 digits',
      send: (until) => repeat(until, async (t) => t.add((await call('auth.login', longBigint, null)).status)),
    },
    {
      row: 3,
      name: `${IDLE_CONNECTIONS.toLocaleString('en')} idle connections from 127.0.0.2-31`,
      send: () => idleConnections(port),
    },
    {
      row: 5,
      name: 'saves of one 50 KB song, each with its own change id',
      send: (until) =>
        repeat(until, async (t) => {
          saves++;
          const body = batch({
            id: 'song_h5',
            changeId: `often_${saves}`,
            data: { lyrics: `${lyrics50k}${saves}` },
          });
          t.add((await call('song.update', body)).status);
        }),
    },
    {
      row: 6,
      name: 'from 20 addresses: sign-ins that cost a hash, resets with bogus links, reset mails for 60 KB e-mails',
      send: (until) =>
        repeat(until, async (t) => {
          const longEmail = `${randomBytes(8).toString('hex')}${'e'.repeat(60 * 1024)}@example.com`;
          const sends: Promise<void>[] = [];
          for (let a = 1; a <= 20; a++) {
            const localAddress = `127.0.5.${a}`;
            const form = (fields: Record<string, string>) =>
              exchange(`${url}/auth/forgot`, {
                method: 'POST',
                localAddress,
                headers: { 'content-type': 'application/x-www-form-urlencoded' },
                body: new URLSearchParams(fields).toString(),
              }).then((r) => t.add(`forgot ${r.status}`));
            for (let i = 0; i < 5; i++)
              sends.push(
                exchange(`${api}/auth.login?batch=1`, {
                  method: 'POST',
                  localAddress,
                  headers: json,
                  body: batch({
                    email: `flood${randomBytes(6).toString('hex')}@example.com`,
                    password: 'guess',
                  }),
                }).then((r) => t.add(`login ${r.status}`)),
              );
            sends.push(form({ token: randomBytes(16).toString('hex'), password: 'a long enough password' }));
            sends.push(form({ email: longEmail }));
          }
          await Promise.all(sends);
        }),
    },
    {
      row: 7,
      name: 'stand-in drive: create_folder_v2 of a 20,000-level path, then list_folder of it',
      send: (until) =>
        repeat(until, async (t) => {
          const headers = { 'content-type': 'application/json', authorization: `Bearer ${drive}` };
          const body = JSON.stringify({ path: deepPath });
          t.add(
            `create ${(await exchange(`${driveApi}/create_folder_v2`, { method: 'POST', headers, body })).status}`,
          );
          t.add(
            `list ${(await exchange(`${driveApi}/list_folder`, { method: 'POST', headers, body })).status}`,
          );
        }),
    },
    {
      row: 8,
      name: '20 chunked bodies without end',
      send: (until) => endlessBodies(url, owner.token, 20, until),
    },
    {
      row: 9,
      name: 'song.update with editedAt 2099 from a stale base',
      send: (until) =>
        repeat(until, async (t) => {
          const body = batch({
            id: 'song_h9',
            data: { lyrics: 'from the future' },
            baseUpdatedAt: staleBase,
            editedAt: '2099-01-01T00:00:00.000Z',
            versionPreferences: {},
          });
          t.add((await call('song.update', body)).status);
        }),
    },
    {
      row: 10,
      name: '50 sign-ins with unknown e-mails from one address; 200 wrong browser codes from 20 addresses',
      send: (until) =>
        repeat(until, async (t) => {
          for (let wave = 0; wave < 5; wave++)
            await Promise.all(
              Array.from({ length: 10 }, (_, i) =>
                exchange(`${api}/auth.login?batch=1`, {
                  method: 'POST',
                  localAddress: '127.0.3.1',
                  headers: json,
                  body: batch({ email: `nobody${wave * 10 + i}@example.com`, password: 'guess' }),
                }).then((r) => t.add(`login ${r.status}`)),
              ),
            );
          const codes: Promise<void>[] = [];
          for (let a = 1; a <= 20; a++)
            for (let i = 0; i < 10; i++)
              codes.push(
                exchange(`${url}/auth/desktop?provider=google`, {
                  method: 'POST',
                  localAddress: `127.0.4.${a}`,
                  headers: { 'content-type': 'application/x-www-form-urlencoded' },
                  body: new URLSearchParams({
                    code: String(100_000 + a * 10 + i),
                    email: owner.email,
                    password: 'guess',
                  }).toString(),
                }).then((r) => t.add(`code ${r.status}`)),
              );
          await Promise.all(codes);
        }),
    },
    {
      row: 11,
      name: 'one account pulls from its cursor while another saves',
      send: (until) =>
        repeat(until, async (t) => {
          saves++;
          t.add(
            `save ${(await call('song.update', batch({ id: 'song_h11', changeId: `saved_${saves}`, data: { lyrics: `x ${saves}` } }))).status}`,
          );
          const pulled = await query(
            'song.listChangedSince',
            { 0: { json: { cursor: watcherCursor } } },
            watcher.token,
          );
          t.add(`pull ${pulled.status}`);
          if (pulled.status === 200)
            watcherCursor = (
              JSON.parse(pulled.body) as [{ result: { data: { json: { nextCursor: string } } } }]
            )[0].result.data.json.nextCursor;
        }),
    },
    {
      row: 12,
      name: '10 accounts × 30 ai.chat against a slow endpoint sending 4 MiB',
      send: (until) =>
        repeat(until, async (t) => {
          const chats: Promise<void>[] = [];
          for (const [i, chatter] of chatters.entries())
            for (let c = 0; c < 30; c++)
              chats.push(
                exchange(`${api}/ai.chat?batch=1`, {
                  method: 'POST',
                  localAddress: `127.0.6.${i + 1}`,
                  headers: signedIn(chatter.token),
                  body: batch({ messages: [{ role: 'user', content: 'a line' }] }),
                }).then((r) => t.add(r.status)),
              );
          await Promise.all(chats);
        }),
    },
    {
      row: 13,
      name: `storage.backupAll of ${MANY_SONGS} songs to a local folder`,
      send: (until) =>
        repeat(until, async (t) =>
          t.add(
            (
              await call(
                'storage.backupAll',
                batch({ provider: 'local', basePath: join(folder, 'many') }),
                many.token,
              )
            ).status,
          ),
        ),
    },
    {
      row: 14,
      name: 'user.exportMyData × 50 in one batch, an account of 16 MB and 2,000 projects',
      send: (until) =>
        repeat(until, async (t) => {
          const input = Object.fromEntries(Array.from({ length: 50 }, (_, i) => [i, {}]));
          t.add(
            (await query(Array<string>(50).fill('user.exportMyData').join(','), input, large.token)).status,
          );
        }),
    },
    {
      row: 15,
      name: 'references nesting a metronome block 3,000 levels',
      send: (until) => repeat(until, async (t) => t.add((await call('song.create', chain)).status)),
    },
    {
      row: 16,
      name: '__proto__ keys; NaN and Infinity in preferences; feedback posts by fifty; licenses.list GETs',
      send: (until) =>
        repeat(until, async (t) => {
          const proto = `{"0":{"json":{"id":"song_proto","title":"P","lyrics":"","metronomeSettings":{"__proto__":{"bpm":1}}}}}`;
          t.add(`proto ${(await call('song.create', proto)).status}`);
          const nan = JSON.stringify({
            0: { json: { editor: { fontSize: 'NaN' } }, meta: { values: { 'editor.fontSize': ['number'] } } },
          });
          t.add(`NaN ${(await call('user.patchPreferences', nan)).status}`);
          const post = {
            category: 'bug',
            message: 'x'.repeat(5000),
            diagnostics: { platform: 'desktop', appVersion: '1' },
          };
          const posts = batch(...Array.from({ length: 50 }, () => post));
          t.add(
            `feedback ${(await call(Array<string>(50).fill('feedback.submit').join(','), posts)).status}`,
          );
          t.add(`licenses ${(await query('licenses.list', { 0: {} })).status}`);
        }),
    },
    {
      row: 17,
      name: 'a backup of a song titled with 79 letters and an emoji',
      send: (until) =>
        repeat(until, async (t) =>
          t.add(
            (
              await call(
                'storage.backup',
                batch({ songId: 'song_h17', provider: 'local', basePath: join(folder, 'title') }),
              )
            ).status,
          ),
        ),
    },
  ];
  return {
    rows,
    cleanUp: () => {
      agent.destroy();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

/** An AI endpoint on loopback that answers every chat slowly with a completion of nearly 4 MiB. */
export async function startSlowAiEndpoint(): Promise<{ baseUrl: string; stop: () => void }> {
  const content = 'la '.repeat(Math.floor((4 * 1024 * 1024 - 1024) / 3));
  const body = Buffer.from(
    JSON.stringify({ choices: [{ index: 0, message: { role: 'assistant', content } }] }),
  );
  const step = 64 * 1024;
  const server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': body.length });
      let at = 0;
      const timer = setInterval(() => {
        if (res.destroyed || at >= body.length) {
          clearInterval(timer);
          res.end();
          return;
        }
        res.write(body.subarray(at, at + step));
        at += step;
      }, 20);
      res.on('close', () => clearInterval(timer));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    baseUrl: `http://127.0.0.1:${port}/v1`,
    stop: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}
