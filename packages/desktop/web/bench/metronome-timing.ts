// Metronome timing in Debian's chromium: the real engine and Web Audio sink render 60 s into a 48 kHz offline
// context, the engine's timer stepped per 25 ms of render time and the sink's clock following the render. Each
// tick's onset (the first sample above 0.01 after silence) is found in the rendered sound and compared with the
// tick's scheduled time; the last onset is also compared with the tempo's own arithmetic (start + n × spacing).
// The late cases make every timer fire up to 70 ms or 150 ms late at random: within the 0.1 s horizon nothing may
// move; beyond it ticks are placed after their time (printed, no target): such a tick starts at once, and one
// later than its own sound's length is silent, its envelope already over, so it counts as missing.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { readFile } from 'node:fs/promises';

import { build } from 'vite';

import { appFolders, launchHost, startDisplay, whyHostTestsCannotRun } from '../../host/tests/e2e/host';
import { launchChromium, serveDist } from '../tests/browser';
import type {} from '../harness/main';
import type { TimingCase, TimingReport } from '../harness/metronome';

const SECONDS = 60;
const TARGET_MS = 1;

const plan: (Omit<TimingCase, 'seconds'> & { target: boolean })[] = [
  { name: '60bpm_4_4_click', config: { bpm: 60 }, target: true },
  { name: '120bpm_4_4_click', config: { bpm: 120 }, target: true },
  { name: '300bpm_4_4_click', config: { bpm: 300 }, target: true },
  {
    name: '120bpm_6_8_click',
    config: {
      bpm: 120,
      timeSignature: { beats: 6, subdivision: 8 },
      accentPattern: { pattern: [2, 1, 1, 2, 1, 1] },
    },
    target: true,
  },
  { name: '300bpm_sixteenths_click', config: { bpm: 300, subdivisionMode: 'sixteenth' }, target: true },
  {
    name: '120bpm_swing50_eighths_click',
    config: { bpm: 120, subdivisionMode: 'eighth', swingPercent: 50 },
    target: true,
  },
  { name: '120bpm_hihat_fallback', config: { bpm: 120, soundId: 'hihat' }, target: true },
  {
    name: '120bpm_clave_sample',
    config: { bpm: 120, soundId: 'clave' },
    samplesBase: '/sounds',
    target: true,
  },
  { name: '120bpm_click_late70', config: { bpm: 120 }, maxLateMs: 70, seed: 7, target: true },
  {
    name: '300bpm_sixteenths_late70',
    config: { bpm: 300, subdivisionMode: 'sixteenth' },
    maxLateMs: 70,
    seed: 8,
    target: true,
  },
  { name: '120bpm_click_late150', config: { bpm: 120 }, maxLateMs: 150, seed: 9, target: false },
  {
    name: '300bpm_sixteenths_late150',
    config: { bpm: 300, subdivisionMode: 'sixteenth' },
    maxLateMs: 150,
    seed: 10,
    target: false,
  },
];
const cases = plan.map((c) => ({ ...c, seconds: SECONDS }));

function line(name: string, report: TimingReport, target: boolean): string {
  const fields = [
    `case=${name}`,
    `ticks=${report.ticks}`,
    `onsets=${report.onsets}`,
    `missing=${report.missing}`,
    `extra=${report.extra}`,
    `late_ticks=${report.lateTicks}`,
    `max_onset_error_ms=${report.maxErrorMs.toFixed(3)}`,
    `mean_onset_error_ms=${report.meanErrorMs.toFixed(3)}`,
    `drift_ms=${report.driftMs.toFixed(3)}`,
    `render_ms=${report.renderMs.toFixed(0)}`,
  ];
  if (target) {
    const ok =
      report.missing === 0 &&
      report.extra === 0 &&
      report.maxErrorMs < TARGET_MS &&
      Math.abs(report.driftMs) < TARGET_MS;
    fields.push(`target_ms=${TARGET_MS}`, ok ? 'ok' : 'OVER');
  } else {
    fields.push('target=none');
  }
  return fields.join(' ');
}

const outDir = await mkdtemp(join(tmpdir(), 'versari-bench-metronome-'));
await build({
  configFile: fileURLToPath(new URL('../harness/vite.config.ts', import.meta.url)),
  build: { outDir },
  logLevel: 'warn',
});
const [site, browser] = await Promise.all([serveDist(outDir), launchChromium()]);
try {
  const page = await browser.newPage();
  await page.goto(`${site.url}/`);
  await page.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
  console.log(`metronome timing: ${SECONDS} s per case into a 48 kHz offline context, in chromium`);
  for (const { target, ...run } of cases) {
    const report = await page.evaluate((r) => window.harness.metronome.runTiming(r), run);
    console.log(line(run.name, report, target));
  }
} finally {
  await browser.close();
  await site.close();
  await rm(outDir, { recursive: true, force: true });
}

// The same cases in the host's own web view under Xvfb: the measuring module as one script, run in the host's page
// (its sounds are the embedded ones).
const noHost = whyHostTestsCannotRun();
if (noHost !== null) {
  console.log(`metronome timing in the host skipped: ${noHost}`);
} else {
  const bundleDir = await mkdtemp(join(tmpdir(), 'versari-bench-metronome-host-'));
  const display = await startDisplay();
  const folders = appFolders();
  try {
    await build({
      configFile: false,
      logLevel: 'warn',
      build: {
        outDir: bundleDir,
        emptyOutDir: true,
        minify: false,
        lib: {
          entry: fileURLToPath(new URL('../harness/metronome.ts', import.meta.url)),
          formats: ['iife'],
          name: 'versariMetronome',
          fileName: () => 'metronome.js',
        },
      },
    });
    const bundle = await readFile(join(bundleDir, 'metronome.js'), 'utf8');
    // No service is needed: the page's sign-in screen is enough to hold the script.
    const host = await launchHost({ display, folders, serviceUrl: 'http://127.0.0.1:9' });
    try {
      console.log(`metronome timing: ${SECONDS} s per case into a 48 kHz offline context, in the host`);
      for (const { target, ...run } of cases) {
        const report = await host.session.executeAsync(
          `const done = arguments[arguments.length - 1];
           ${bundle}
           versariMetronome.runTiming(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
          [run],
        );
        if (report && typeof report === 'object' && 'error' in report) {
          console.log(`case=${run.name} error=${JSON.stringify((report as { error: string }).error)}`);
        } else {
          console.log(line(run.name, report as TimingReport, target));
        }
      }
    } finally {
      await host.stop();
    }
  } finally {
    folders.remove();
    await display.stop();
    await rm(bundleDir, { recursive: true, force: true });
  }
}
