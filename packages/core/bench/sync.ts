// Song sync costs in Debian's chromium over its real IndexedDB, against the real stand-in service on loopback: a
// save with 1,000 entries queued beside one with an empty outbox, and a push and full pulls of 1,000 songs. Prints
// the median of 5 runs of each against its target.
import { fileURLToPath } from 'node:url';

import { startTestService } from '@versari/service/testing.ts';

import { launchChromium, servePage } from './browser-page';
import type {} from './sync-page/main';

const RUNS = 5;
const N = 1000;
const SAVE_RATIO_TARGET = 5;
const PUSH_PULL_TARGET_MS = 2000;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function report(name: string, valueMs: number, targetMs: number, extra = ''): void {
  const ok = valueMs <= targetMs ? 'ok' : 'OVER';
  console.log(`${name}_ms=${valueMs.toFixed(3)} target_ms=${targetMs} ${ok}${extra}`);
}

const configFile = fileURLToPath(new URL('./sync-page/vite.config.ts', import.meta.url));
const [site, service, browser] = await Promise.all([
  servePage(configFile, 'sync'),
  startTestService(),
  launchChromium(),
]);
try {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  await page.goto(`${site.url}/`);
  await page.locator('body[data-ready="true"]').waitFor({ state: 'attached' });

  const saves = async (queued: number) => {
    const values: number[] = [];
    for (let run = 0; run < RUNS; run += 1)
      values.push(await page.evaluate((n) => window.syncBench.save(n), queued));
    return median(values);
  };
  const empty = await saves(0);
  const full = await saves(N);
  const ratio = full / empty;
  console.log(
    `save_empty_outbox_ms=${empty.toFixed(3)} save_with_${N}_queued_ms=${full.toFixed(3)} ` +
      `ratio=${ratio.toFixed(2)} target_ratio=${SAVE_RATIO_TARGET} ${ratio <= SAVE_RATIO_TARGET ? 'ok' : 'OVER'}`,
  );

  const pushes: number[] = [];
  const pullsEmpty: number[] = [];
  const pullsInStep: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const user = await service.createUser();
    const [push, pullEmpty, pullInStep] = await page.evaluate(
      ([url, token, count, prefix]) => window.syncBench.pushAndPull(url, token, count, prefix),
      [service.url, user.token, N, `song_r${run}`] as [string, string, number, string],
    );
    pushes.push(push!);
    pullsEmpty.push(pullEmpty!);
    pullsInStep.push(pullInStep!);
  }
  report(`push_${N}_creates`, median(pushes), PUSH_PULL_TARGET_MS);
  report(`full_pull_${N}_into_empty`, median(pullsEmpty), PUSH_PULL_TARGET_MS);
  report(`full_pull_${N}_in_step`, median(pullsInStep), PUSH_PULL_TARGET_MS);
  await context.close();
} finally {
  await browser.close();
  await Promise.all([site.close(), service.stop()]);
}
