// The model manager in the real host against the loopback model repository: a download with its progress, a
// close by the title bar in the middle of one, and a damaged file replaced.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  fixtureFiles,
  launchHost,
  modelsDir,
  repoRoot,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type AppFolders,
  type Display,
} from './host';
import { clickText, signIn } from './page-actions';
import { waitFor, type Session } from './webdriver';

const repositoryBinary = join(repoRoot, 'build/packages/desktop/host/model_repository');
const fixtures = fixtureFiles({ tinyModel: 'models/for-tests-ggml-tiny.en.bin' });
const missing =
  whyHostTestsCannotRun() ??
  (existsSync(repositoryBinary) ? null : `the model repository is not built at ${repositoryBinary}`);
if (missing !== null) console.warn(`Skipping the host model tests: ${missing}.`);

const TINY = 'ggml-tiny.en.bin';
const BASE = 'ggml-base.en.bin';
const TINY_DOWNLOAD = `.model-row[data-model="${TINY}"] .model-download-btn`;

interface Repository {
  origin: string;
  settings: Record<string, string>;
  stop(): Promise<void>;
}

/** The repository program; it serves until its standard input closes. */
async function startRepository(): Promise<Repository> {
  const child: ChildProcessWithoutNullStreams = spawn(repositoryBinary, [fixtures.paths.tinyModel]);
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const lines = createInterface({ input: child.stdout });
  const said: Record<string, string> = {};
  await new Promise<void>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error('the model repository did not start within 20 s')),
      20_000,
    );
    lines.on('line', (line) => {
      const eq = line.indexOf('=');
      said[line.slice(0, eq)] = line.slice(eq + 1);
      if (Object.keys(said).length === 3) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  const { origin, ...settings } = said;
  return {
    origin: origin!,
    settings,
    stop: async () => {
      child.stdin.end();
      await exited;
    },
  };
}

let display: Display;
let service: TestService;
let repository: Repository;

async function openModels(session: Session, user: TestUser) {
  await signIn(session, user);
  await clickText(session, '.nav-item', 'Settings');
  await session.waitForElement('.settings-modal');
  await clickText(session, '.settings-nav-item', 'Recording & Audio');
  await session.waitForElement(TINY_DOWNLOAD, 60_000);
}

const textOf = (session: Session, css: string) =>
  session.executeSync(
    `const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`,
  );

/** The tiny row's action text and progress label. */
async function tinyRow(session: Session): Promise<{ action: string; progress: string | null }> {
  const result = await session.executeSync(
    `const row = document.querySelector('.model-row[data-model="${TINY}"]');
     return row ? { action: row.querySelector('.model-action').textContent,
                    progress: row.querySelector('.model-progress-label')?.textContent ?? null } : null;`,
  );
  return result as { action: string; progress: string | null };
}

async function untilDownloaded(session: Session) {
  await waitFor(
    'Downloaded',
    async () => ((await tinyRow(session)).action === 'Downloaded' ? true : undefined),
    60_000,
  );
}

/** Closes the settings dialog: it covers the title bar. */
async function closeSettings(session: Session) {
  await session.click(await session.findElement('.settings-close'));
  await waitFor('the settings dialog to close', async () =>
    (await session.findElements('.settings-modal')).length === 0 ? true : undefined,
  );
}

/** Closes the settings dialog, then the window by the title bar's close button. */
async function closeWindow(session: Session) {
  await closeSettings(session);
  await session.click(await session.findElement('.titlebar-btn--close'));
}

/** The model rows in the middle of the page, drawn, for a screenshot. */
async function showRows(session: Session) {
  await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     document.querySelector('.model-downloader').scrollIntoView({ block: 'center' });
     requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
  );
}

function hostEnv(fault: string): Record<string, string> {
  return { VERSARI_TEST_MODEL_BASE: `${repository.origin}/${fault}/`, ...repository.settings };
}

describe.skipIf(missing !== null)('the model manager in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
    repository = await startRepository();
  }, 90_000);

  afterAll(async () => {
    await repository?.stop();
    await service?.stop();
    await display?.stop();
  });

  test('Download shows the percentage on its way, then Downloaded, with the model in place', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    const host = await launchHost({ display, folders, serviceUrl: service.url, env: hostEnv('crawl') });
    try {
      const { session } = host;
      await openModels(session, user);
      await session.click(await session.findElement(TINY_DOWNLOAD));
      // What the row last showed goes into a timeout's message: a stuck button and a failed transfer differ.
      let seen: Awaited<ReturnType<typeof tinyRow>> | null = null;
      const midway = await waitFor(
        'a percentage between 1 and 99',
        async () => {
          const row = await tinyRow(session);
          seen = row;
          const percent = row.progress === null ? NaN : Number.parseInt(row.progress, 10);
          return percent >= 1 && percent <= 99 ? row : undefined;
        },
        60_000,
      ).catch((error: unknown) => {
        throw new Error(`${String(error)}; the row showed ${JSON.stringify(seen)}\n${host.log()}`);
      });
      expect(midway.action).toBe('Downloading…Cancel');
      await showRows(session);
      await session.screenshot(join(screenshotDir, 'models-downloading.png'));
      await untilDownloaded(session);
      await showRows(session);
      await session.screenshot(join(screenshotDir, 'models-downloaded.png'));
      expect(existsSync(join(modelsDir(folders), TINY))).toBe(true);
      expect(existsSync(join(modelsDir(folders), `${TINY}.part`))).toBe(false);

      await closeWindow(session);
      expect(await host.exited(30_000), host.log()).toBe(0);
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 240_000);

  test('closed by the title bar mid-download, the host stops the transfer, ends with 0 and leaves no file; the next start downloads', async () => {
    const user = await service.createUser();
    const folders: AppFolders = appFolders();
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env: hostEnv('stall') });
      try {
        const { session } = host;
        await openModels(session, user);
        await session.click(await session.findElement(TINY_DOWNLOAD));
        // The stalled transfer has its first piece on disk.
        await waitFor(
          'the .part file',
          async () => (existsSync(join(modelsDir(folders), `${TINY}.part`)) ? true : undefined),
          60_000,
        );
        expect((await tinyRow(session)).action).toBe('Downloading…Cancel');

        await closeSettings(session);
        const closing = Date.now();
        await session.click(await session.findElement('.titlebar-btn--close'));
        const code = await host.exited(30_000);
        // How long the exit took is for the benchmarks: a busy machine makes any bound here a guess.
        console.info(`the host ended ${Date.now() - closing} ms after the close`);
        expect(code, host.log()).toBe(0);
        expect(existsSync(join(modelsDir(folders), `${TINY}.part`))).toBe(false);
        expect(existsSync(join(modelsDir(folders), TINY))).toBe(false);
      } finally {
        await host.stop();
      }

      const again = await launchHost({ display, folders, serviceUrl: service.url, env: hostEnv('good') });
      try {
        const { session } = again;
        await waitFor(
          'the songs home',
          async () => ((await session.findElements('.ysp-new-btn')).length > 0 ? true : undefined),
          60_000,
        );
        await clickText(session, '.nav-item', 'Settings');
        await clickText(session, '.settings-nav-item', 'Recording & Audio');
        await session.click(await session.waitForElement(TINY_DOWNLOAD, 60_000));
        await untilDownloaded(session);
        await closeWindow(session);
        expect(await again.exited(30_000), again.log()).toBe(0);
      } finally {
        await again.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);
  test('Cancel on a running download stops it: the row offers Download, with no error, and no .part is left', async () => {
    const user = await service.createUser();
    const folders: AppFolders = appFolders();
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env: hostEnv('stall') });
      try {
        const { session } = host;
        await openModels(session, user);
        await session.click(await session.findElement(TINY_DOWNLOAD));
        const part = join(modelsDir(folders), `${TINY}.part`);
        // Its timeout names what the row showed and prints the host's log: it failed once under a busy machine.
        await waitFor('the .part file', async () => (existsSync(part) ? true : undefined), 60_000).catch(
          async (error: unknown) => {
            throw new Error(
              `${String(error)}; the row showed ${JSON.stringify(await tinyRow(session))}\n${host.log()}`,
            );
          },
        );
        await session.click(await session.findElement(`.model-row[data-model="${TINY}"] .model-cancel-btn`));
        await waitFor(
          'the Download button again',
          async () => ((await tinyRow(session)).action === 'Download' ? true : undefined),
          60_000,
        );
        expect(await textOf(session, `.model-row[data-model="${TINY}"] .model-error`)).toBeNull();
        expect(existsSync(part)).toBe(false);
        expect(existsSync(join(modelsDir(folders), TINY))).toBe(false);
        await closeWindow(session);
        expect(await host.exited(30_000), host.log()).toBe(0);
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);

  test('a model file of the right size but other bytes shows as damaged, and Download replaces it', async () => {
    const user = await service.createUser();
    const folders: AppFolders = appFolders();
    const published = readFileSync(fixtures.paths.tinyModel);
    const file = join(modelsDir(folders), TINY);
    mkdirSync(modelsDir(folders), { recursive: true });
    writeFileSync(file, Buffer.alloc(published.length));
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env: hostEnv('plain') });
      try {
        const { session } = host;
        await openModels(session, user);
        const error = await waitFor(
          'the damaged text',
          async () => (await textOf(session, `.model-row[data-model="${TINY}"] .model-error`)) ?? undefined,
          60_000,
        );
        expect(error).toBe(
          `The downloaded file is damaged (${TINY} does not match its published SHA-256). ` +
            'Download it again to replace it.',
        );
        expect((await tinyRow(session)).action).toBe('Download');
        await showRows(session);
        await session.screenshot(join(screenshotDir, 'models-damaged.png'));
        await session.click(await session.findElement(TINY_DOWNLOAD));
        await untilDownloaded(session);
        expect(await textOf(session, `.model-row[data-model="${TINY}"] .model-error`)).toBeNull();
        expect(readFileSync(file).equals(published)).toBe(true);
        await closeWindow(session);
        expect(await host.exited(30_000), host.log()).toBe(0);
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);

  // Each answer comes about a minute after its call, when the stalled transfer reaches the speed floor, to a page
  // that has been left alone meanwhile: the host once crashed in the script engine on such a late answer.
  test('downloads answered a minute later on a quiet page, round after round, leave the host running', async () => {
    const user = await service.createUser();
    const folders: AppFolders = appFolders();
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env: hostEnv('stall') });
      try {
        const { session } = host;
        await openModels(session, user);
        for (let round = 1; round <= 3; round++) {
          for (const model of [TINY, BASE]) {
            // Rows grown by their errors push the next one out of the dialog's view.
            const button = `.model-row[data-model="${model}"] .model-download-btn`;
            await session.executeSync(
              `document.querySelector(${JSON.stringify(button)}).scrollIntoView({ block: 'center' });`,
            );
            await session.click(await session.findElement(button));
          }
          // Nothing asks the page anything until both answers are in: the wait is on the host's end, which must
          // not come; its bound is past the floor's 60 s.
          const ended = await host.exited(80_000).then(
            (code) => code,
            () => null,
          );
          expect(ended, `round ${round}: the host ended\n${host.log()}`).toBeNull();
          for (const model of [TINY, BASE]) {
            const error = await waitFor(
              `round ${round}: the ${model} row's error`,
              async () =>
                (await textOf(session, `.model-row[data-model="${model}"] .model-error`)) ?? undefined,
              60_000,
            );
            expect(error).toMatch(/less than 1024 bytes\/sec/i);
            expect(
              await session.findElements(`.model-row[data-model="${model}"] .model-download-btn`),
            ).toHaveLength(1);
          }
        }
        await closeWindow(session);
        expect(await host.exited(30_000), host.log()).toBe(0);
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 480_000);
});
