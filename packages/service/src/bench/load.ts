// Load benchmark over loopback: a real service process, 50 accounts, 50 concurrent clients (each with its
// own kept-alive connection, as a page has) and 2,000 batched requests, alternately 4 queries and 2 song
// mutations, stopping at 60 s. Target: done in under 10 s, p95 under 150 ms, every answer 200 or 207, and
// each account's song count as created.
// Then a saturation run: 50 and then 200 clients, each on its own account, sync as fast as the service answers,
// each round a batched push (an edit of the client's song, with its base, edit time and change id) and a
// batched pull from the client's cursor, for 10 s each (at most 30 s). It prints the service's CPU per
// push-and-pull and the latency percentiles of the requests. Targets: at most 0.5 ms of CPU per push-and-pull,
// p99 under 50 ms at 50 clients.
// Then the attack run: 50 clients syncing as above, first alone for a few seconds, then beside a hostile program (a
// process of its own) that sends the rows of a probe of the service (see attack/hostileRows.ts) one after another, a few
// seconds each. Per row it prints the clients' p99 during the row beside their p99 alone and the ratio (target: at
// most 2x), and the service's CPU during the row. While the row of idle connections runs, a real sign-in is made
// every 250 ms on a new connection (target: each answered, within 1 s). A target missed ends the bench non-zero.
// VERSARI_BENCH_HOSTILE_ROWS="1,3" sends only those rows; VERSARI_BENCH_ATTACK_ONLY=1 skips the run of 200
// clients; VERSARI_BENCH_CPU_PROF=<folder> writes a CPU profile of the service there.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { hostileRows, now, startSlowAiEndpoint } from './attack/hostileRows.js';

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
/** The attack run: the clients alone first, then each row for this long, a pause after it. */
const QUIET_MS = 4_000;
const ROW_MS = 4_000;
const ROW_GAP_MS = 1_500;
/** What a row leaves behind (connections closing, garbage) is its own: the pause after it counts from then on. */
const ROW_AFTERMATH_MS = 500;
const TARGET_ROW_RATIO = 2;
/** The row of idle connections, and the longest a real sign-in may take while it runs. */
const IDLE_ROW = 3;
const TARGET_SIGN_IN_MS = 1_000;
const SIGN_IN_EVERY_MS = 250;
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

/**
 * Starts a node process with the soft open-files limit raised to the hard one, where the shell may: the row of
 * idle connections needs some 21,000 on each side.
 */
function spawnNode(args: string[], env: NodeJS.ProcessEnv) {
  return spawn(
    '/bin/sh',
    ['-c', 'ulimit -n "$(ulimit -Hn)" 2>/dev/null; exec "$0" "$@"', process.execPath, ...args],
    {
      env,
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
}

async function startService(
  dir: string,
  aiBaseUrl: string,
): Promise<{ url: string; pid: number | undefined; stop: () => void }> {
  // VERSARI_BENCH_CPU_PROF names a folder for a CPU profile of the service, written when it stops.
  const profile = process.env.VERSARI_BENCH_CPU_PROF;
  const flags = profile ? ['--cpu-prof', '--cpu-prof-dir', profile] : [];
  const child = spawnNode([...flags, '--import', 'tsx', join(here, '..', 'main.ts')], {
    ...process.env,
    VERSARI_SERVICE_PORT: '0',
    VERSARI_SERVICE_DB: join(dir, 'service.sqlite'),
    VERSARI_SERVICE_TEST_HOOKS: '1',
    // The stand-in drives and a slow AI endpoint, for rows of the attack run.
    VERSARI_SERVICE_PROVIDER_STANDINS: '1',
    VERSARI_SERVICE_AI_BASE_URL: aiBaseUrl,
    VERSARI_SERVICE_AI_MODEL: 'bench',
    VERSARI_SERVICE_AI_TIMEOUT_MS: '5000',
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

/** The counters of push-and-pull rounds. */
interface Rounds {
  rounds: number;
  failures: number;
  change: number;
}

/**
 * One round of a sync client: a push of an edit of its song (with its base, edit time and change id) and a pull from
 * its cursor. Each request's latency and its start and end go into `latencies` and `windows`.
 */
async function syncRound(
  api: string,
  client: SyncClient,
  counts: Rounds,
  latencies: number[],
  windows: [number, number][],
): Promise<void> {
  const headers = { authorization: `Bearer ${client.token}`, 'x-versari-client': CLIENT_HEADER };
  const editedAt = new Date().toISOString();
  const change = ++counts.change;
  const push = JSON.stringify({
    0: {
      json: {
        id: client.songId,
        changeId: `change_${change}`,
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
    counts.failures++;
    return;
  }
  const [pushAnswer] = JSON.parse(pushed.body) as [
    { result: { data: { json: { updatedAt: string; conflict: boolean } } } },
  ];
  const [pullAnswer] = JSON.parse(pulled.body) as [{ result: { data: { json: { nextCursor: string } } } }];
  if (pushAnswer.result.data.json.conflict) counts.failures++;
  client.updatedAt = pushAnswer.result.data.json.updatedAt;
  client.cursor = pullAnswer.result.data.json.nextCursor;
  counts.rounds++;
}

/** Push-and-pull rounds from the given number of clients for a fixed time; prints and answers its figures. */
async function saturation(
  service: { url: string; pid: number | undefined },
  clientCount: number,
): Promise<{ cpuPerRoundMs: number; p99: number; ok: boolean }> {
  const clients: SyncClient[] = [];
  for (let i = 0; i < clientCount; i++) clients.push(await syncClient(service.url, i, clientCount));
  const api = `${service.url}/api/trpc`;
  const latencies: number[] = [];
  const counts: Rounds = { rounds: 0, failures: 0, change: 0 };
  try {
    const cpuBefore = cpuSeconds(service.pid);
    const started = performance.now();
    const worker = async (client: SyncClient): Promise<void> => {
      for (;;) {
        const elapsed = performance.now() - started;
        if (elapsed > SATURATION_MS || elapsed > SATURATION_LIMIT_MS) return;
        await syncRound(api, client, counts, latencies, []);
      }
    };
    await Promise.all(clients.map(worker));
    const { rounds, failures } = counts;
    const elapsed = (performance.now() - started) / 1000;
    const cpu = cpuSeconds(service.pid) - cpuBefore;
    const sorted = [...latencies].sort((a, b) => a - b);
    const ms = (v: number) => v.toFixed(1);
    const cpuPerRoundMs = (cpu * 1000) / Math.max(1, rounds);
    const p99 = percentile(sorted, 99);
    console.log(
      `saturation, ${clientCount} clients: ${rounds} push-and-pull rounds in ${elapsed.toFixed(2)} s (${(rounds / elapsed).toFixed(0)} a second), ${failures} failed or in conflict`,
    );
    console.log(
      `  request latency ms: p50 ${ms(percentile(sorted, 50))}, p95 ${ms(percentile(sorted, 95))}, p99 ${ms(p99)}, max ${ms(sorted.at(-1) ?? 0)}`,
    );
    console.log(
      `  service CPU: ${cpu.toFixed(2)} s, ${cpuPerRoundMs.toFixed(3)} ms per push-and-pull; load average ${loadavg()[0]?.toFixed(1)}`,
    );
    return { cpuPerRoundMs, p99, ok: failures === 0 };
  } finally {
    for (const client of clients) client.agent.destroy();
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

/** The hostile program while it runs, to stop with the bench. */
let attackerProcess: ChildProcess | null = null;

/** One row as the hostile program sent it: when, and what came back. */
interface Phase {
  row: number;
  name: string;
  start: number;
  end: number;
  answers: [string, number][];
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The hostile program: sets its rows up, says "ready", waits while the clients run alone, then sends each row (all,
 * or those numbered in `pick`) for ROW_MS, saying "start n" and "end n" around it; last, a line of its phases.
 */
async function attack(url: string, pick: number[]): Promise<void> {
  const { rows, cleanUp } = await hostileRows(url);
  const phases: Phase[] = [];
  try {
    console.log('ready');
    await sleep(QUIET_MS);
    for (const row of rows) {
      if (pick.length > 0 && !pick.includes(row.row)) continue;
      console.log(`start ${row.row}`);
      const start = now();
      const answers = await row.send(start + ROW_MS);
      const end = now();
      console.log(`end ${row.row}`);
      phases.push({ row: row.row, name: row.name, start, end, answers: [...answers] });
      await sleep(ROW_GAP_MS);
    }
  } finally {
    cleanUp();
  }
  console.log(JSON.stringify(phases));
}

/**
 * Starts the hostile program in a process of its own, as a local program would be: its sending then costs the
 * measured clients nothing of their own process. `ready` resolves once it is set up; `done`, with its phases;
 * `onLine` hears each "start n" and "end n" as it comes.
 */
function startAttacker(
  url: string,
  pick: number[],
  onLine: (line: string) => void,
): { ready: Promise<void>; done: Promise<Phase[]> } {
  const child = spawnNode(
    ['--import', 'tsx', fileURLToPath(import.meta.url), '--hostile', url, pick.join(',')],
    process.env,
  );
  attackerProcess = child;
  let out = '';
  let last = '';
  let markReady: () => void = () => {};
  const ready = new Promise<void>((resolve) => (markReady = resolve));
  child.stdout.on('data', (chunk: Buffer) => {
    out += chunk.toString();
    const lines = out.split('\n');
    out = lines.pop() ?? '';
    for (const line of lines) {
      if (line === 'ready') markReady();
      else if (/^(start|end) \d+$/.test(line)) onLine(line);
      else if (line.startsWith('[')) last = line;
      else console.log(`  hostile program: ${line}`);
    }
  });
  const done = new Promise<Phase[]>((resolve, reject) =>
    child.once('exit', (code) => {
      if (code === 0 && last !== '') resolve(JSON.parse(last) as Phase[]);
      else reject(new Error(`the hostile program stopped (exit ${code})`));
    }),
  );
  // A start-up that fails rejects `done`; `ready` must not wait for ever then.
  done.catch(() => markReady());
  return { ready, done };
}

/** A real sign-in on a new connection from 127.0.0.1: its time in ms, or null when it was not answered 200. */
async function signIn(url: string, email: string, password: string): Promise<number | null> {
  const t0 = performance.now();
  const res = await exchange(
    new Agent({ keepAlive: false }),
    `${url}/api/trpc/auth.login?batch=1`,
    'POST',
    { 'content-type': 'application/json' },
    JSON.stringify({ 0: { json: { email, password } } }),
  ).catch(() => ({ status: 0, body: '' }));
  return res.status === 200 ? performance.now() - t0 : null;
}

/**
 * The attack run: 50 syncing clients, alone and then beside the hostile program's rows; prints per row the clients'
 * p99 during it against their p99 alone. Answers whether every row kept its targets.
 */
async function attackRun(
  service: { url: string; pid: number | undefined },
  pick: number[],
): Promise<boolean> {
  const clients: SyncClient[] = [];
  // Accounts of their own: the run follows one without the hostile program.
  for (let i = 0; i < CLIENTS; i++) clients.push(await syncClient(service.url, i, CLIENTS + 1000));
  const prober = { email: 'real-sign-in@example.com', password: 'correct horse battery' };
  await hook(`${service.url}/test/users`, prober);
  const api = `${service.url}/api/trpc`;
  const windows: [number, number][] = [];
  const counts: Rounds = { rounds: 0, failures: 0, change: 0 };
  const signIns: (number | null)[] = [];
  let probing: Promise<void> | null = null;
  let idleRowRunning = false;
  const probe = async () => {
    while (idleRowRunning) {
      const next = performance.now() + SIGN_IN_EVERY_MS;
      signIns.push(await signIn(service.url, prober.email, prober.password));
      await sleep(Math.max(0, next - performance.now()));
    }
  };
  let finished = false;
  const cpu: [number, number][] = [];
  try {
    const attacker = startAttacker(service.url, pick, (line) => {
      if (line === `start ${IDLE_ROW}`) {
        idleRowRunning = true;
        probing = probe();
      } else if (line === `end ${IDLE_ROW}`) idleRowRunning = false;
    });
    await attacker.ready;
    const readyAt = now();
    const sampler = setInterval(() => cpu.push([now(), cpuSeconds(service.pid)]), 100);
    const worker = async (client: SyncClient): Promise<void> => {
      while (!finished) await syncRound(api, client, counts, [], windows);
    };
    const working = Promise.all(clients.map(worker));
    const phases = await attacker.done.finally(() => {
      finished = true;
    });
    await working;
    await probing;
    clearInterval(sampler);
    const p99Of = (from: number, to: number) =>
      percentile(
        windows
          .filter(([start, end]) => start < to && end > from)
          .map(([start, end]) => end - start)
          .sort((a, b) => a - b),
        99,
      );
    const cpuAt = (t: number) => cpu.findLast(([at]) => at <= t)?.[1] ?? cpu[0]?.[1] ?? Number.NaN;
    // Alone: from a moment after the clients began until the first row.
    const quiet = p99Of(readyAt + 500, phases[0]?.start ?? now());
    console.log(
      `attack run, ${CLIENTS} clients beside ${phases.length} hostile rows of ${ROW_MS / 1000} s each: clients' p99 alone ${quiet.toFixed(1)} ms; ${counts.failures} of ${counts.rounds + counts.failures} rounds failed or in conflict`,
    );
    let met = counts.failures === 0;
    for (const [i, phase] of phases.entries()) {
      const to = phase.end + ROW_AFTERMATH_MS;
      const p99 = p99Of(phase.start, to);
      // Without the attacker: the pause before the row, or for the first row the clients alone. A machine shared
      // with other work, and a database grown by the rows before, move it during the run.
      const previous = phases[i - 1];
      const before = previous ? p99Of(previous.end + ROW_AFTERMATH_MS, phase.start) : quiet;
      const ratio = p99 / Math.max(1e-9, before);
      const rowMet = ratio <= TARGET_ROW_RATIO;
      met &&= rowMet;
      const answers = phase.answers.map(([outcome, n]) => `${outcome}×${n}`).join(', ');
      console.log(
        `  row ${phase.row}, ${phase.name}: ${((phase.end - phase.start) / 1000).toFixed(1)} s, service CPU ${(cpuAt(to) - cpuAt(phase.start)).toFixed(2)} s; clients' p99 ${p99.toFixed(1)} ms against ${before.toFixed(1)} ms just before it, ${ratio.toFixed(2)}x: ${rowMet ? 'met' : 'MISSED'}`,
      );
      console.log(`      answered: ${answers}`);
      if (phase.row === IDLE_ROW) {
        const answered = signIns.filter((ms): ms is number => ms !== null);
        const slowest = Math.max(0, ...answered);
        const signInMet =
          answered.length === signIns.length && signIns.length > 0 && slowest <= TARGET_SIGN_IN_MS;
        met &&= signInMet;
        console.log(
          `      real sign-ins meanwhile: ${answered.length} of ${signIns.length} answered, slowest ${slowest.toFixed(0)} ms (target: all, within ${TARGET_SIGN_IN_MS} ms): ${signInMet ? 'met' : 'MISSED'}`,
        );
      }
    }
    console.log(
      `  attack target (every row at most ${TARGET_ROW_RATIO}x, no failed round): ${met ? 'met' : 'MISSED'}`,
    );
    return met;
  } finally {
    finished = true;
    idleRowRunning = false;
    for (const client of clients) client.agent.destroy();
  }
}

async function main(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), 'versari-bench-'));
  const ai = await startSlowAiEndpoint();
  const service = await startService(dir, ai.baseUrl);
  // Stopped early, the bench leaves no service behind.
  for (const signal of ['SIGINT', 'SIGTERM'] as const)
    process.once(signal, () => {
      service.stop();
      attackerProcess?.kill('SIGTERM');
      process.exit(1);
    });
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
    const cpuMet = runs.every((r) => r.cpuPerRoundMs <= TARGET_CPU_PER_ROUND_MS && r.ok);
    const p99Met = at50 !== undefined && at50.p99 < TARGET_P99_AT_50_MS;
    console.log(
      `  saturation target (at most ${TARGET_CPU_PER_ROUND_MS} ms CPU per push-and-pull, p99 under ${TARGET_P99_AT_50_MS} ms at 50 clients, no failure): ${cpuMet && p99Met ? 'met' : 'MISSED'}`,
    );
    const pick = (process.env.VERSARI_BENCH_HOSTILE_ROWS ?? '').split(',').filter(Boolean).map(Number);
    // Unlike the targets above, a hostile row that holds the clients up is a fault of the service, not of a busy
    // machine: it fails the bench.
    if (!(await attackRun(service, pick))) process.exitCode = 1;
  } finally {
    for (const client of clients) client.agent.destroy();
    service.stop();
    ai.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[2] === '--hostile') {
  const [url, pick] = process.argv.slice(3);
  await attack(url as string, (pick ?? '').split(',').filter(Boolean).map(Number));
} else {
  await main();
}
