// The built host under WebKitWebDriver on a display of its own: fresh data folders per test, the host's exit
// code kept by a small wrapper (the driver starts the program and never reports how it ended).
import { execFile, spawn } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { Session, startDriver, waitFor, type Driver } from './webdriver';

export const repoRoot = fileURLToPath(new URL('../../../../../', import.meta.url));
export const hostBinary =
  process.env.VERSARI_HOST_BIN ?? join(repoRoot, 'build/packages/desktop/host/versari');
/** Screenshots for people to look at, kept with the build. */
export const screenshotDir = join(repoRoot, 'build/e2e-screenshots');
/** The project's test data (models, speech); VERSARI_FIXTURES names another copy of the same layout. */
export const fixturesDir = resolve(repoRoot, process.env.VERSARI_FIXTURES || 'test-data');

/**
 * Paths of the test data files a test needs, by its own names. The project carries them, so a missing one is a
 * broken checkout (or a VERSARI_FIXTURES naming the wrong folder): this throws, naming the path, and the test fails.
 */
export function fixtureFiles<K extends string>(names: Record<K, string>): { paths: Record<K, string> } {
  const paths = {} as Record<K, string>;
  for (const key of Object.keys(names) as K[]) {
    paths[key] = join(fixturesDir, names[key]);
    if (!existsSync(paths[key])) throw new Error(`the test data file ${paths[key]} is missing`);
  }
  return { paths };
}

function onPath(program: string): string | null {
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    if (folder !== '' && existsSync(join(folder, program))) return join(folder, program);
  }
  return null;
}

/** Why these tests cannot run here, or null when they can. */
export function whyHostTestsCannotRun(): string | null {
  if (!onPath('WebKitWebDriver')) return 'WebKitWebDriver is not installed (package webkit2gtk-driver)';
  if (!onPath('Xvfb')) return 'Xvfb is not installed (package xvfb)';
  if (!existsSync(hostBinary)) return `the host is not built at ${hostBinary} (run make build)`;
  const cache = join(repoRoot, 'build/CMakeCache.txt');
  if (process.env.VERSARI_HOST_BIN === undefined && existsSync(cache)) {
    if (!/^VERSARI_AUTOMATION:BOOL=ON$/m.test(readFileSync(cache, 'utf8'))) {
      return 'the host was built without -DVERSARI_AUTOMATION=ON, so it has no --automation switch';
    }
  }
  return null;
}

export interface Display {
  readonly name: string;
  stop(): Promise<void>;
}

/**
 * An Xvfb of its own; the server picks a free display number and says which. -noreset: a server resets when its
 * last client leaves and refuses connections meanwhile, so a host restarted just after the one before had ended
 * could fail with "cannot open display".
 */
export async function startDisplay(): Promise<Display> {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not say its display within 20 s')), 20_000);
    child.stdio[3]?.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended with ${code}`));
    });
  });
  return {
    name: `:${number}`,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

/**
 * Saves to `target` in the GTK save dialog the page has just opened (the host started with GTK_USE_PORTAL=0):
 * waits for the dialog to be shown, then types the whole path over the suggested name.
 */
export async function saveInDialog(display: Display, target: string): Promise<void> {
  const env = { ...process.env, DISPLAY: display.name };
  const xdotool = (...args: string[]) => promisify(execFile)('xdotool', args, { env });
  const { stdout } = await promisify(execFile)(
    'timeout',
    ['60', 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Save$'],
    { env },
  );
  const dialog = stdout.trim().split('\n')[0]!;
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--window', dialog, 'ctrl+a');
  await xdotool('type', '--window', dialog, '--delay', '20', target);
  await xdotool('key', '--window', dialog, 'Return');
}

/** The application's folders of one test; a second start on the same folders is a restart of the app. */
export interface AppFolders {
  readonly root: string;
  readonly env: Record<string, string>;
  remove(): void;
}

export function appFolders(): AppFolders {
  const root = mkdtempSync(join(tmpdir(), 'versari-e2e-'));
  const env: Record<string, string> = {};
  for (const [name, folder] of [
    ['XDG_DATA_HOME', 'data'],
    ['XDG_STATE_HOME', 'state'],
    ['XDG_CONFIG_HOME', 'config'],
    ['XDG_CACHE_HOME', 'cache'],
  ] as const) {
    env[name] = join(root, folder);
    mkdirSync(env[name], { recursive: true });
  }
  return {
    root,
    env,
    remove: () => removeTree(root),
  };
}

/**
 * Removes `root` whole. The host's web process may still drop a file into its cache while it ends, and rmSync's
 * own retries only repeat the last rmdir: each try here reads the folder again.
 */
function removeTree(root: string) {
  const end = Date.now() + 30_000;
  for (;;) {
    try {
      rmSync(root, { recursive: true, force: true });
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 250);
    }
  }
}

/** Where the host looks for its speech models in `folders`. */
export function modelsDir(folders: AppFolders): string {
  const data = folders.env.XDG_DATA_HOME;
  if (data === undefined) throw new Error('the app folders have no XDG_DATA_HOME');
  return join(data, 'com.versari.desktop', 'models');
}

/** Creates the models folder of `folders` and copies the given files into it under the given names. */
export function installModels(folders: AppFolders, files: Record<string, string> = {}): string {
  const dir = modelsDir(folders);
  mkdirSync(dir, { recursive: true });
  for (const [name, source] of Object.entries(files)) copyFileSync(source, join(dir, name));
  return dir;
}

export interface RunningHost {
  readonly session: Session;
  /** The host's exit code once it has ended by itself; fails when it is still running after `timeoutMs`. */
  exited(timeoutMs?: number): Promise<number>;
  /** What the host wrote to its standard error so far. */
  log(): string;
  /** Kills the host at once (SIGKILL), as a power cut or a crash would end it; answers once it has ended. */
  kill(): Promise<void>;
  /** Ends whatever still runs: the session, the host (by its own pid), the driver. */
  stop(): Promise<void>;
}

let runs = 0;

/** Starts the driver and through it the host with --automation; answers once the session is open. */
export async function launchHost(options: {
  display: Display;
  folders: AppFolders;
  serviceUrl: string;
  /** More environment for the host, e.g. a test audio source. */
  env?: Record<string, string>;
  /** Another copy of the host program to start. */
  binary?: string;
}): Promise<RunningHost> {
  const run = join(options.folders.root, `run-${++runs}`);
  mkdirSync(run);
  const files = {
    wrapper: join(run, 'host.sh'),
    pid: join(run, 'host.pid'),
    status: join(run, 'host.status'),
    log: join(run, 'host.log'),
  };
  const quote = (text: string) => `'${text.replaceAll("'", `'\\''`)}'`;
  writeFileSync(
    files.wrapper,
    [
      '#!/bin/sh',
      `${quote(options.binary ?? hostBinary)} "$@" 2>>${quote(files.log)} &`,
      `echo $! > ${quote(files.pid)}`,
      'wait $!',
      `echo $? > ${quote(files.status)}`,
      '',
    ].join('\n'),
  );
  chmodSync(files.wrapper, 0o755);
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    ...options.folders.env,
    DISPLAY: options.display.name,
    GDK_BACKEND: 'x11',
    VERSARI_SERVICE_URL: options.serviceUrl,
    ...options.env,
  };
  delete env.WAYLAND_DISPLAY;

  const driver: Driver = await startDriver('WebKitWebDriver', env);
  let session: Session;
  try {
    session = await Session.create(driver.url, {
      'webkitgtk:browserOptions': { binary: files.wrapper, args: ['--automation'] },
    });
  } catch (error) {
    await driver.stop();
    killHost(files.pid);
    throw error;
  }

  const log = () => (existsSync(files.log) ? readFileSync(files.log, 'utf8') : '');
  const status = () => (existsSync(files.status) ? readFileSync(files.status, 'utf8').trim() : '');
  return {
    session,
    log,
    exited: (timeoutMs = 20_000) =>
      waitFor(
        'the host to end',
        async () => (status() === '' ? undefined : Number(status())),
        timeoutMs,
      ).catch((error: unknown) => {
        throw new Error(`host log:\n${log()}\n${String(error)}`);
      }),
    kill: async () => {
      killHost(files.pid);
      await waitFor('the killed host to end', async () => (status() === '' ? undefined : true), 60_000);
    },
    stop: async () => {
      if (status() === '') await session.delete().catch(() => undefined);
      await driver.stop();
      // A host that recorded its end is gone; its pid may belong to another process by now.
      if (status() === '') killHost(files.pid);
    },
  };
}

function killHost(pidFile: string) {
  if (!existsSync(pidFile)) return;
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  if (!Number.isInteger(pid) || pid <= 0) return;
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // Already gone.
  }
}

/** Width and height from a PNG's header. */
export function pngSize(png: Buffer): { width: number; height: number } {
  if (png.subarray(1, 4).toString('latin1') !== 'PNG') throw new Error('not a PNG file');
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}
