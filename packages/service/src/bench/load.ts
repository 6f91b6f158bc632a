// Load benchmark over loopback: a real service process, 50 accounts, 50 concurrent clients (each with its
// own kept-alive connection, as a page has) and 2,000 batched requests, alternately 4 queries and 2 song
// mutations, stopping at 60 s. Target: done in under 10 s, p95 under 150 ms, every answer 200 or 207, and
// each account's song count as created.
// Then a saturation run: 50 and then 200 clients, each on its own account, sync as fast as the service answers,
// each round a batched push (an edit of the client's song, with its base, edit time and change id) and a
// batched pull from the client's cursor, for 10 s each (at most 30 s). It prints the service's CPU per
// push-and-pull and the latency percentiles of the requests. Targets: at most 0.5 ms of CPU per push-and-pull,
// p99 under 50 ms at 50 clients.
// Then the attack run: the 50 clients again, beside a hostile program (a process of its own) that sends its rows
// in turn; it prints the clients' p99 with and without it (target: at most 2x), per row the p99 of the clients'
// requests that overlapped it, and then each row's service CPU when sent alone.
// VERSARI_BENCH_HOSTILE_ROWS="1,3" sends only those rows; VERSARI_BENCH_ATTACK_ONLY=1 skips the run of 200
// clients; VERSARI_BENCH_CPU_PROF=<folder> writes a CPU profile of the service there.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ACCOUNTS = 50;
const CLIENTS = 50;
const BATCHES = 2000;
const TIME_LIMIT_MS = 60_000;
const TARGET_MS = 10_000;
const TARGET_P95_MS = 150;
const CLIENT_HEADER = 'desktop/0.1.5 (linux-x86_64; direct)';
const SATURATION_CLIENTS = [50, 200];
const SATURATION_MS = 10_000;
const SATURATION_LIMIT_MS = 30_000;
const TARGET_CPU_PER_ROUND_MS = 0.5;
const TARGET_P99_AT_50_MS = 50;
// The queries the application frame asks for when it opens.
const QUERIES = 'song.list,project.list,trash.list,user.getProfile';

const here = dirname(fileURLToPath(import.meta.url));

/** CPU seconds a process has used so far (Linux), or NaN where /proc cannot tell. */
function cpuSeconds(pid: number | undefined): number {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.split(' ') ?? [];
    // utime and stime, in clock ticks of 1/100 s.
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return Number.NaN;
  }
}

async function startService(
  dir: string,
): Promise<{ url: string; pid: number | undefined; stop: () => void }> {
  // VERSARI_BENCH_CPU_PROF names a folder for a CPU profile of the service, written when it stops.
  const profile = process.env.VERSARI_BENCH_CPU_PROF;
  const flags = profile ? ['--cpu-prof', '--cpu-prof-dir', profile] : [];
  const child = spawn(process.execPath, [...flags, '--import', 'tsx', join(here, '..', 'main.ts')], {
    env: {
      ...process.env,
      VERSARI_SERVICE_PORT: '0',
      VERSARI_SERVICE_DB: join(dir, 'service.sqlite'),
      VERSARI_SERVICE_TEST_HOOKS: '1',
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise<string>((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve(match[1] as string);
    });
    child.once('exit', (code) => reject(new Error(`the service stopped during start-up (exit ${code})`)));
  });
  return { url, pid: child.pid, stop: () => child.kill('SIGTERM') };
}

/** One HTTP exchange on the given agent's connection; answers the status and the body. */
function exchange(
  agent: Agent | undefined,
  url: string,
  method: 'GET' | 'POST',
  headers: Record<string, string>,
  body?: string,
): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { method, headers, ...(agent ? { agent } : {}) }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('end', () =>
        resolve({ status: res.statusCode ?? 0, body: Buffer.concat(chunks).toString('utf8') }),
      );
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function hook<T>(url: string, body: unknown): Promise<T> {
  const res = await exchange(
    undefined,
    url,
    'POST',
    { 'content-type': 'application/json' },
    JSON.stringify(body),
  );
  if (res.status !== 200) throw new Error(`${url} answered ${res.status}`);
  return JSON.parse(res.body) as T;
}

interface Client {
  token: string;
  agent: Agent;
  songs: string[];
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;
}

interface SyncClient {
  token: string;
  agent: Agent;
  songId: string;
  updatedAt: string;
  cursor: string | null;
}

/** One client of the saturation run: an account with one song, connected, its cursor at the head. */
async function syncClient(url: string, index: number, clients: number): Promise<SyncClient> {
  const user = await hook<{ id: string }>(`${url}/test/users`, {
    email: `sync${clients}-${index}@example.com`,
  });
  const { token } = await hook<{ token: string }>(`${url}/test/sessions`, { userId: user.id });
  const agent = new Agent({ keepAlive: true, maxSockets: 1 });
  const headers = {
    authorization: `Bearer ${token}`,
    'x-versari-client': CLIENT_HEADER,
    'content-type': 'application/json',
  };
  const songId = `song_sync_${clients}_${index}`;
  const created = await exchange(
    agent,
    `${url}/api/trpc/song.create?batch=1`,
    'POST',
    headers,
    JSON.stringify({ 0: { json: { id: songId, title: 'Sync', lyrics: 'la '.repeat(200) } } }),
  );
  const [answer] = JSON.parse(created.body) as [{ result: { data: { json: { updatedAt: string } } } }];
  return { token, agent, songId, updatedAt: answer.result.data.json.updatedAt, cursor: null };
}

/** The requests of a hostile local program, each above a limit of the service, one after another. */
async function hostileRequests(
  url: string,
  name = 'hostile',
): Promise<((agent: Agent) => Promise<number>)[]> {
  const user = await hook<{ id: string }>(`${url}/test/users`, {
    email: `${name}@example.com`,
    password: 'correct horse battery',
  });
  const { token } = await hook<{ token: string }>(`${url}/test/sessions`, { userId: user.id });
  const json = { 'content-type': 'application/json' };
  const auth = { ...json, authorization: `Bearer ${token}` };
  const api = `${url}/api/trpc`;
  const post =
    (path: string, body: string, headers: Record<string, string> = auth) =>
    (agent: Agent) =>
      exchange(agent, `${api}/${path}?batch=1`, 'POST', headers, body).then((r) => r.status);
  const nineMiB = 'la '.repeat(3 * 1024 * 1024);
  const batch = (...inputs: unknown[]) =>
    JSON.stringify(Object.fromEntries(inputs.map((input, i) => [i, { json: input }])));
  const refs: Record<string, string[]> = {};
  const nodes: Record<string, unknown> = { n0: { beat: 'x'.repeat(40) } };
  for (let level = 1; level <= 22; level++) {
    nodes[`n${level}`] = { a: null, b: null };
    refs[`editor.n${level - 1}`] = [`editor.n${level}.a`, `editor.n${level}.b`];
  }
  await post('song.create', batch({ id: `song_${name}`, title: 'Hostile', lyrics: 'first' }))(new Agent());
  const fifty = (path: string) => Array<string>(50).fill(path).join(',');
  return [
    post('song.update', batch({ id: `song_${name}`, data: { lyrics: nineMiB } })),
    post('auth.login,project.importBundle', batch({ email: 'a@example.com', password: 'x' }, nineMiB), json),
    post('sync.classifyIds', `{"0":{"json":{"entityType":"song","ids":[${'[],'.repeat(2_700_000)}[]]}}}`),
    post('sync.classifyIds', `{"0":{"json":${'['.repeat(100_000)}${']'.repeat(100_000)}}}`),
    post(
      'sync.classifyIds',
      batch({ entityType: 'song', ids: Array.from({ length: 150_000 }, (_, i) => i) }),
    ),
    post(
      'user.updatePreferences',
      JSON.stringify({
        0: {
          json: { general: { m: [[1, 'one']] }, editor: nodes },
          meta: { values: { 'general.m': ['map'] }, referentialEqualities: refs },
        },
      }),
    ),
    post(
      'song.create',
      batch({ id: 'song_ctor', title: 'C', lyrics: '', metronomeSettings: { constructor: 1 } }),
    ),
    post(
      fifty('song.restoreVersion'),
      batch(...Array.from({ length: 50 }, () => ({ songId: `song_${name}`, versionNumber: 1 }))),
    ),
    (agent) => exchange(agent, `${api}/user.exportMyData?batch=1`, 'GET', auth).then((r) => r.status),
    post(
      fifty('user.deleteMyAccount'),
      batch(...Array.from({ length: 50 }, (_, i) => ({ password: `guess ${i}`, confirm: true }))),
    ),
    post(
      fifty('auth.initDesktopOAuth'),
      batch(...Array.from({ length: 50 }, () => ({ provider: 'google' }))),
      json,
    ),
  ];
}

/** A time both processes of the attack run read alike, in milliseconds. */
const now = (): number => performance.timeOrigin + performance.now();

/** One hostile request: which row, when it went out and was answered, and its status (0: no answer). */
interface Sent {
  row: number;
  start: number;
  end: number;
  status: number;
}

/** The hostile program: its rows (all, or those numbered in `pick`) in turn for `ms`, on one connection. */
async function attack(url: string, ms: number, pick: number[]): Promise<void> {
  const rows = (await hostileRequests(url))
    .map((send, index) => ({ send, index }))
    .filter(({ index }) => pick.length === 0 || pick.includes(index + 1));
  const agent = new Agent({ keepAlive: true, maxSockets: 1 });
  const sent: Sent[] = [];
  console.log('ready');
  const started = now();
  try {
    for (let i = 0; now() - started < ms; i++) {
      const { send, index } = rows[i % rows.length] as (typeof rows)[number];
      const start = now();
      const status = await send(agent).catch(() => 0);
      sent.push({ row: index, start, end: now(), status });
    }
  } finally {
    agent.destroy();
  }
  console.log(JSON.stringify(sent));
}

/**
 * Starts the hostile program in a process of its own, as a local program would be: its sending then costs the
 * measured clients nothing of their own process. `ready` resolves once it sends; `done`, with what it sent.
 */
function startAttacker(url: string, pick: number[]): { ready: Promise<void>; done: Promise<Sent[]> } {
  const child = spawn(
    process.execPath,
    ['--import', 'tsx', fileURLToPath(import.meta.url), '--hostile', url, String(SATURATION_MS), pick.join(',')],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  let out = '';
  let markReady: () => void = () => {};
  const ready = new Promise<void>((resolve) => (markReady = resolve));
  child.stdout.on('data', (chunk: Buffer) => {
    out += chunk.toString();
    if (out.startsWith('ready\n')) markReady();
  });
  const done = new Promise<Sent[]>((resolve, reject) =>
    child.once('exit', (code) => {
      const last = out.trim().split('\n').at(-1) ?? '';
      if (code === 0 && last.startsWith('[')) resolve(JSON.parse(last) as Sent[]);
      else reject(new Error(`the hostile program stopped (exit ${code})`));
    }),
  );
  // A start-up that fails rejects `done`; `ready` must not wait for ever then.
  done.catch(() => markReady());
  return { ready, done };
}

/**
 * Push-and-pull rounds from the given number of clients for a fixed time; prints and answers its figures. With
 * `hostile`, the hostile program sends its rows in turn all the while.
 */
async function saturation(
  service: { url: string; pid: number | undefined },
  clientCount: number,
  hostile?: number[],
): Promise<{ cpuPerRoundMs: number; p99: number; ok: boolean }> {
  const clients: SyncClient[] = [];
  // Accounts of their own: a run beside the hostile client follows one without it.
  const run = hostile ? clientCount + 1000 : clientCount;
  for (let i = 0; i < clientCount; i++) clients.push(await syncClient(service.url, i, run));
  const api = `${service.url}/api/trpc`;
  const latencies: number[] = [];
  // Each request's start and end, to tell which hostile request it overlapped.
  const windows: [number, number][] = [];
  let rounds = 0;
  let failures = 0;
  let change = 0;
  try {
    const attacker = hostile ? startAttacker(service.url, hostile) : null;
    await attacker?.ready;
    const cpuBefore = cpuSeconds(service.pid);
    const started = performance.now();
    const round = async (client: SyncClient): Promise<void> => {
      const headers = { authorization: `Bearer ${client.token}`, 'x-versari-client': CLIENT_HEADER };
      const editedAt = new Date().toISOString();
      const push = JSON.stringify({
        0: {
          json: {
            id: client.songId,
            changeId: `change_${++change}`,
            data: { title: 'Sync', lyrics: `la la ${change}` },
            baseUpdatedAt: client.updatedAt,
            editedAt,
            versionPreferences: {},
          },
        },
      });
      let t0 = now();
      const pushed = await exchange(
        client.agent,
        `${api}/song.update?batch=1`,
        'POST',
        { ...headers, 'content-type': 'application/json' },
        push,
      );
      latencies.push(now() - t0);
      windows.push([t0, now()]);
      const input = encodeURIComponent(JSON.stringify({ 0: { json: { cursor: client.cursor } } }));
      t0 = now();
      const pulled = await exchange(
        client.agent,
        `${api}/song.listChangedSince?batch=1&input=${input}`,
        'GET',
        headers,
      );
      latencies.push(now() - t0);
      windows.push([t0, now()]);
      if (pushed.status !== 200 || pulled.status !== 200) {
        failures++;
        return;
      }
      const [pushAnswer] = JSON.parse(pushed.body) as [
        { result: { data: { json: { updatedAt: string; conflict: boolean } } } },
      ];
      const [pullAnswer] = JSON.parse(pulled.body) as [
        { result: { data: { json: { nextCursor: string } } } },
      ];
      if (pushAnswer.result.data.json.conflict) failures++;
      client.updatedAt = pushAnswer.result.data.json.updatedAt;
      client.cursor = pullAnswer.result.data.json.nextCursor;
      rounds++;
    };
    const worker = async (client: SyncClient): Promise<void> => {
      for (;;) {
        const elapsed = performance.now() - started;
        if (elapsed > SATURATION_MS || elapsed > SATURATION_LIMIT_MS) return;
        await round(client);
      }
    };
    await Promise.all(clients.map(worker));
    const sent = (await attacker?.done) ?? [];
    const elapsed = (performance.now() - started) / 1000;
    const cpu = cpuSeconds(service.pid) - cpuBefore;
    const sorted = [...latencies].sort((a, b) => a - b);
    const ms = (v: number) => v.toFixed(1);
    const cpuPerRoundMs = (cpu * 1000) / Math.max(1, rounds);
    const p99 = percentile(sorted, 99);
    console.log(
      `saturation, ${clientCount} clients${hostile ? `, beside ${sent.length} hostile requests` : ''}: ${rounds} push-and-pull rounds in ${elapsed.toFixed(2)} s (${(rounds / elapsed).toFixed(0)} a second), ${failures} failed or in conflict`,
    );
    console.log(
      `  request latency ms: p50 ${ms(percentile(sorted, 50))}, p95 ${ms(percentile(sorted, 95))}, p99 ${ms(p99)}, max ${ms(sorted.at(-1) ?? 0)}`,
    );
    console.log(
      `  service CPU: ${cpu.toFixed(2)} s, ${cpuPerRoundMs.toFixed(3)} ms per push-and-pull; load average ${loadavg()[0]?.toFixed(1)}`,
    );
    if (hostile) printRows(sent, windows);
    return { cpuPerRoundMs, p99, ok: failures === 0 };
  } finally {
    for (const client of clients) client.agent.destroy();
  }
}

/** Per hostile row: its own time and the p99 of the clients' requests that overlapped it. */
function printRows(hostile: Sent[], windows: [number, number][]): void {
  const rows = Math.max(0, ...hostile.map((h) => h.row + 1));
  for (let row = 0; row < rows; row++) {
    const sent = hostile.filter((h) => h.row === row);
    if (sent.length === 0) continue;
    const overlapped = windows
      .filter(([start, end]) => sent.some((h) => start < h.end && end > h.start))
      .map(([start, end]) => end - start)
      .sort((a, b) => a - b);
    const own = sent.map((h) => h.end - h.start).sort((a, b) => a - b);
    console.log(
      `  hostile row ${row + 1}: answered ${[...new Set(sent.map((h) => h.status || 'nothing'))].join('/')} in ${percentile(own, 50).toFixed(1)} ms (max ${(own.at(-1) ?? 0).toFixed(1)}, ${sent.length} sent); ${overlapped.length} client requests beside it, p99 ${percentile(overlapped, 99).toFixed(1)} ms`,
    );
  }
}

/** The service's CPU for two bare HTTP exchanges (its health check) per round, from 50 clients: the floor under a round. */
async function httpFloor(service: { url: string; pid: number | undefined }): Promise<number> {
  const agents = Array.from({ length: 50 }, () => new Agent({ keepAlive: true, maxSockets: 1 }));
  let rounds = 0;
  try {
    const cpuBefore = cpuSeconds(service.pid);
    const started = performance.now();
    await Promise.all(
      agents.map(async (agent) => {
        while (performance.now() - started < 3_000) {
          await exchange(agent, `${service.url}/healthz`, 'GET', {});
          await exchange(agent, `${service.url}/healthz`, 'GET', {});
          rounds++;
        }
      }),
    );
    const perRound = ((cpuSeconds(service.pid) - cpuBefore) * 1000) / Math.max(1, rounds);
    console.log(`http floor, 50 clients: ${perRound.toFixed(3)} ms of service CPU per two health checks`);
    return perRound;
  } finally {
    for (const agent of agents) agent.destroy();
  }
}

/** The service's CPU and the wall time of each hostile row sent alone, the middle of five tries each. */
async function hostileCost(service: { url: string; pid: number | undefined }, pick: number[]): Promise<void> {
  const rows = await hostileRequests(service.url, 'hostile-alone');
  const agent = new Agent({ keepAlive: true, maxSockets: 1 });
  try {
    for (const [index, row] of rows.entries()) {
      if (pick.length > 0 && !pick.includes(index + 1)) continue;
      const cpu: number[] = [];
      const wall: number[] = [];
      let status = 0;
      for (let i = 0; i < 5; i++) {
        const before = cpuSeconds(service.pid);
        const t0 = performance.now();
        status = await row(agent);
        wall.push(performance.now() - t0);
        // /proc counts in ticks of 10 ms, which land late: a pause lets the last one come in.
        await new Promise((resolve) => setTimeout(resolve, 30));
        cpu.push((cpuSeconds(service.pid) - before) * 1000);
      }
      const mid = (v: number[]) => percentile([...v].sort((a, b) => a - b), 50).toFixed(0);
      console.log(`  hostile row ${index + 1} alone: ${status} in ${mid(wall)} ms, service CPU ${mid(cpu)} ms`);
    }
  } finally {
    agent.destroy();
  }
}

async function main(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), 'versari-bench-'));
  const service = await startService(dir);
  const clients: Client[] = [];
  try {
    for (let i = 0; i < ACCOUNTS; i++) {
      const user = await hook<{ id: string }>(`${service.url}/test/users`, {
        email: `bench${i}@example.com`,
      });
      const { token } = await hook<{ token: string }>(`${service.url}/test/sessions`, { userId: user.id });
      clients.push({ token, agent: new Agent({ keepAlive: true, maxSockets: 1 }), songs: [] });
    }
    // Each client connects first, as an open page already is; connection set-up is not what is measured.
    await Promise.all(clients.map((client) => exchange(client.agent, `${service.url}/healthz`, 'GET', {})));
    const api = `${service.url}/api/trpc`;
    const latencies: number[] = [];
    const statuses = new Map<number, number>();
    let next = 0;
    let seq = 0;
    const started = performance.now();
    const cpuBefore = cpuSeconds(service.pid);
    const clientCpuBefore = process.cpuUsage();

    const batch = async (client: Client, index: number): Promise<void> => {
      const headers = { authorization: `Bearer ${client.token}`, 'x-versari-client': CLIENT_HEADER };
      const t0 = performance.now();
      let status: number;
      if (index % 2 === 0 || client.songs.length === 0) {
        // A new song, and an edit of the client's previous one (or a second new song at first).
        const id = `song_bench_${++seq}`;
        const last = client.songs.at(-1);
        const second = last
          ? {
              json: { id: last, data: { title: 'Bench', lyrics: `edit ${index}` }, versionPreferences: null },
            }
          : { json: { id: `${id}_b`, title: 'Bench', lyrics: '' } };
        const body = JSON.stringify({
          0: { json: { id, title: `Bench ${index}`, lyrics: 'la '.repeat(200) } },
          1: second,
        });
        const path = last ? 'song.create,song.update' : 'song.create,song.create';
        status = (
          await exchange(
            client.agent,
            `${api}/${path}?batch=1`,
            'POST',
            { ...headers, 'content-type': 'application/json' },
            body,
          )
        ).status;
        if (status === 200) client.songs.push(...(last ? [id] : [id, `${id}_b`]));
      } else {
        const input = encodeURIComponent(JSON.stringify({ 0: {}, 1: {}, 2: {}, 3: {} }));
        status = (await exchange(client.agent, `${api}/${QUERIES}?batch=1&input=${input}`, 'GET', headers))
          .status;
      }
      latencies.push(performance.now() - t0);
      statuses.set(status, (statuses.get(status) ?? 0) + 1);
    };

    const worker = async (client: Client): Promise<void> => {
      for (;;) {
        const index = next++;
        if (index >= BATCHES || performance.now() - started > TIME_LIMIT_MS) return;
        await batch(client, index);
      }
    };
    await Promise.all(Array.from({ length: CLIENTS }, (_, w) => worker(clients[w % ACCOUNTS] as Client)));
    const elapsed = performance.now() - started;
    const serviceCpu = cpuSeconds(service.pid) - cpuBefore;
    const clientCpuUsage = process.cpuUsage(clientCpuBefore);
    const clientCpu = (clientCpuUsage.user + clientCpuUsage.system) / 1e6;

    let countsIntact = true;
    for (const client of clients) {
      const input = encodeURIComponent(JSON.stringify({ 0: {} }));
      const res = await exchange(client.agent, `${api}/song.list?batch=1&input=${input}`, 'GET', {
        authorization: `Bearer ${client.token}`,
      });
      const body = JSON.parse(res.body) as [{ result: { data: { json: unknown[] } } }];
      if (body[0].result.data.json.length !== client.songs.length) countsIntact = false;
    }

    const sorted = [...latencies].sort((a, b) => a - b);
    const p95 = percentile(sorted, 95);
    const onlyGood = [...statuses.keys()].every((s) => s === 200 || s === 207);
    const done = latencies.length;
    const ms = (v: number) => v.toFixed(1);
    console.log(
      `service load: ${done} batches, ${CLIENTS} clients, ${ACCOUNTS} accounts, ${(elapsed / 1000).toFixed(2)} s`,
    );
    console.log(
      `  latency ms: p50 ${ms(percentile(sorted, 50))}, p95 ${ms(p95)}, p99 ${ms(percentile(sorted, 99))}, max ${ms(sorted.at(-1) ?? 0)}`,
    );
    console.log(
      `  statuses: ${[...statuses].map(([s, c]) => `${s}×${c}`).join(', ')}; song counts ${countsIntact ? 'intact' : 'WRONG'}`,
    );
    // Latency under load is mostly queueing behind the other clients, so the service's own CPU per batch is
    // the figure that does not depend on what else the machine is doing.
    console.log(
      `  service CPU: ${serviceCpu.toFixed(2)} s, ${ms((serviceCpu * 1000) / Math.max(1, done))} ms per batch (clients ${clientCpu.toFixed(2)} s); load average ${loadavg()[0]?.toFixed(1)}`,
    );
    const met = done === BATCHES && elapsed < TARGET_MS && p95 < TARGET_P95_MS && onlyGood && countsIntact;
    console.log(
      `  target (under ${TARGET_MS / 1000} s, p95 under ${TARGET_P95_MS} ms, only 200/207, counts intact): ${met ? 'met' : 'MISSED'}`,
    );
    // The verdict is reported, not enforced: a busy machine must not stop the benchmarks that follow.

    await httpFloor(service);
    const runs = [];
    const counts = process.env.VERSARI_BENCH_ATTACK_ONLY === '1' ? [50] : SATURATION_CLIENTS;
    for (const count of counts) runs.push({ count, ...(await saturation(service, count)) });
    const at50 = runs.find((r) => r.count === 50);
    const pick = (process.env.VERSARI_BENCH_HOSTILE_ROWS ?? '').split(',').filter(Boolean).map(Number);
    const attacked = await saturation(service, 50, pick);
    const ratio = attacked.p99 / Math.max(1e-9, at50?.p99 ?? 0);
    console.log(
      `  p99 at 50 clients: ${at50?.p99.toFixed(1)} ms without the hostile client, ${attacked.p99.toFixed(1)} ms beside it (${ratio.toFixed(2)}x; target at most 2x): ${ratio <= 2 ? 'met' : 'MISSED'}`,
    );
    await hostileCost(service, pick);
    const cpuMet = runs.every((r) => r.cpuPerRoundMs <= TARGET_CPU_PER_ROUND_MS && r.ok);
    const p99Met = at50 !== undefined && at50.p99 < TARGET_P99_AT_50_MS;
    console.log(
      `  saturation target (at most ${TARGET_CPU_PER_ROUND_MS} ms CPU per push-and-pull, p99 under ${TARGET_P99_AT_50_MS} ms at 50 clients, no failure): ${cpuMet && p99Met ? 'met' : 'MISSED'}`,
    );
  } finally {
    for (const client of clients) client.agent.destroy();
    service.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[2] === '--hostile') {
  const [url, ms, pick] = process.argv.slice(3);
  await attack(url as string, Number(ms), (pick ?? '').split(',').filter(Boolean).map(Number));
} else {
  await main();
}
