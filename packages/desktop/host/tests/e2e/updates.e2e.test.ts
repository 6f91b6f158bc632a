// Updates in the real host, run from a copy of itself standing in for an AppImage: the service calls this client
// too old and offers a 0.2.0 signed with the test build's key; "Update now" replaces the copy and the new image
// starts. A package changed after signing is refused and the copy stays as it was. Run from its build folder (no
// APPIMAGE), the host installs nothing and says why.
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  hostBinary,
  launchHost,
  repoRoot,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type AppFolders,
  type Display,
} from './host';
import { clickText } from './page-actions';
import { waitFor, type Session } from './webdriver';

const keyDir = join(repoRoot, 'build/updater-test-key');
const missing =
  whyHostTestsCannotRun() ??
  (existsSync(join(keyDir, 'versari.key')) ? null : `the test build's update key is not in ${keyDir}`);
if (missing !== null) console.warn(`Skipping the host update tests: ${missing}.`);

let display: Display;

interface Setup {
  folders: AppFolders;
  image: string;
  releases: string;
  service: TestService;
}

/** A copy of the host as the running image, a package that differs from it, and a service requiring 0.2.0. */
async function setUp(): Promise<Setup & { pkg: string }> {
  const folders = appFolders();
  const image = join(folders.root, 'Versari.AppImage');
  copyFileSync(hostBinary, image);
  chmodSync(image, 0o755);
  const pkg = join(folders.root, 'package');
  copyFileSync(hostBinary, pkg);
  // Bytes after the program change the file, not what runs.
  appendFileSync(pkg, 'versari 0.2.0 test package\n');
  const releases = join(folders.root, 'releases');
  const service = await startTestService({ minClientVersion: '0.2.0', releasesDir: releases });
  return { folders, image, releases, service, pkg };
}

function publish(setup: Setup & { pkg: string }) {
  execFileSync(
    join(repoRoot, 'scripts/publish-test-release'),
    ['--version', '0.2.0', '--required', '--package', setup.pkg],
    {
      env: {
        ...process.env,
        VERSARI_SERVICE_RELEASES_DIR: setup.releases,
        VERSARI_UPDATER_TEST_KEY_DIR: keyDir,
      },
      stdio: 'pipe',
    },
  );
}

async function bannerText(session: Session): Promise<string | null> {
  return (await session.executeSync(
    `return document.querySelector('.update-banner .update-banner__text')?.textContent ?? null;`,
  )) as string | null;
}

function bannerSays(session: Session, what: string | RegExp, timeoutMs = 60_000): Promise<string> {
  return waitFor(
    `the banner to say ${String(what)}`,
    async () => {
      const text = await bannerText(session);
      if (text === null) return undefined;
      return (typeof what === 'string' ? text === what : what.test(text)) ? text : undefined;
    },
    timeoutMs,
  );
}

function startRecords(folders: AppFolders): number {
  const log = join(folders.env.XDG_STATE_HOME!, 'com.versari.desktop', 'logs', 'versari.log');
  if (!existsSync(log)) return 0;
  return readFileSync(log, 'utf8')
    .split('\n')
    .filter((line) => / starting on /.test(line)).length;
}

/** The processes running the image: the instance the restart started is no child of the driver. */
function runningFrom(image: string): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === image) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids;
}

describe.skipIf(missing !== null)('updates in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
  }, 60_000);

  afterAll(async () => {
    await display?.stop();
  });

  test('a too-old client is told so, installs the required 0.2.0 over its image and starts again', async () => {
    const setup = await setUp();
    const host = await launchHost({
      display,
      folders: setup.folders,
      serviceUrl: setup.service.url,
      binary: setup.image,
      env: { APPIMAGE: setup.image },
    });
    try {
      const { session } = host;
      // The sign-in screen asks the service, which refuses this version; nothing is published yet.
      await bannerSays(session, 'This version of Versari is no longer supported.');
      await session.screenshot(join(screenshotDir, 'update-not-supported.png'));

      publish(setup);
      // A new page load checks at once (the schedule's own first check is timed by the clock).
      await session.executeSync('location.reload(); return true;');
      await bannerSays(session, 'Version 0.2.0 is required.');
      const buttons = await session.executeSync(
        `return [...document.querySelectorAll('.update-banner button')].map((b) => b.textContent || b.getAttribute('aria-label'));`,
      );
      expect(buttons).toEqual(['Update now', 'Dismiss']);
      await session.screenshot(join(screenshotDir, 'update-required.png'));
      const before = startRecords(setup.folders);
      expect(before).toBe(1);

      await clickText(session, '.update-banner button', 'Update now');
      // Progress, or already the install on a fast machine.
      await bannerSays(
        session,
        /^(Downloading update( — \d+%|…)|Installing — the app will restart automatically…)$/,
      );
      expect(await host.exited(120_000), host.log()).toBe(0);

      expect(readFileSync(setup.image).equals(readFileSync(setup.pkg))).toBe(true);
      expect(statSync(setup.image).mode & 0o777).toBe(0o755);
      await waitFor(
        'the new image to start',
        async () => (startRecords(setup.folders) === 2 ? true : undefined),
        60_000,
      );
    } finally {
      await host.stop();
      for (const pid of runningFrom(setup.image)) process.kill(pid, 'SIGKILL');
      await waitFor('the new image to end', async () =>
        runningFrom(setup.image).length === 0 ? true : undefined,
      );
      await setup.service.stop();
      setup.folders.remove();
    }
  }, 300_000);

  test('a package changed after signing fails its install and leaves the image as it was', async () => {
    const setup = await setUp();
    publish(setup);
    const published = join(setup.releases, '0.2.0', 'Versari.AppImage');
    const bytes = readFileSync(published);
    const middle = Math.floor(bytes.length / 2);
    bytes.writeUInt8(bytes.readUInt8(middle) ^ 0x01, middle);
    writeFileSync(published, bytes);
    const image = readFileSync(setup.image);
    const host = await launchHost({
      display,
      folders: setup.folders,
      serviceUrl: setup.service.url,
      binary: setup.image,
      env: { APPIMAGE: setup.image },
    });
    try {
      const { session } = host;
      await bannerSays(session, 'Version 0.2.0 is required.');
      await clickText(session, '.update-banner button', 'Update now');
      const text = await bannerSays(session, /^Install failed/, 120_000);
      expect(text).toBe(
        'Install failed: Signature verification failed: the signature does not match the file.',
      );
      await session.screenshot(join(screenshotDir, 'update-install-failed.png'));
      expect(readFileSync(setup.image).equals(image)).toBe(true);
      expect(startRecords(setup.folders)).toBe(1);
    } finally {
      await host.stop();
      await setup.service.stop();
      setup.folders.remove();
    }
  }, 300_000);

  test('run from its build folder, "Update now" installs nothing and says the new version must be installed by hand', async () => {
    const setup = await setUp();
    publish(setup);
    const image = readFileSync(setup.image);
    const host = await launchHost({
      display,
      folders: setup.folders,
      serviceUrl: setup.service.url,
      binary: setup.image,
      // Empty is unset for both: neither an AppImage nor a stand-in for the Debian package.
      env: { APPIMAGE: '', VERSARI_TEST_BUNDLE_TYPE: '' },
    });
    try {
      const { session } = host;
      await bannerSays(session, 'Version 0.2.0 is required.');
      await clickText(session, '.update-banner button', 'Update now');
      const text = await bannerSays(session, /^Install failed/, 120_000);
      expect(text).toBe(
        'Install failed: this copy of Versari runs from its build folder, not from an installed package, so it cannot install updates itself. Download the new version and install it instead.',
      );
      // No Retry that could only fail again: the way to the download instead.
      const buttons = await session.executeSync(
        `return [...document.querySelectorAll('.update-banner button')].map((b) => b.textContent || b.getAttribute('aria-label'));`,
      );
      expect(buttons).toEqual(['Download the latest version', 'Dismiss']);
      await session.screenshot(join(screenshotDir, 'update-from-build-folder.png'));
      expect(readFileSync(setup.image).equals(image)).toBe(true);
      expect(startRecords(setup.folders)).toBe(1);
    } finally {
      await host.stop();
      await setup.service.stop();
      setup.folders.remove();
    }
  }, 300_000);
});
