// The page scans of the import fixtures, recognised by the importer in Debian's chromium and by the tesseract
// command line (`tesseract <image> -`, as a user runs it, and with one thread, as the page's engine has), each
// image several times in turn: seconds a page (the median; the engine's creation and the first page after it
// apart), the character error rate of both, the stanza gaps kept and the blank lines inside a stanza. Target: a
// page at most 1.5 times the command line's time. Figures count only from a quiet machine: the load average is
// printed beside them. Without the command line (Debian's tesseract-ocr) only the page's figures are given.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'vite';

import type {} from '../harness/main';
import { cer, fixture, scannedTruth, SCANS, SONGS, stanzaGaps } from '../harness/scan-score';
import { launchChromium, serveDist } from '../tests/browser';

const ROUNDS = 3;
const TARGET_RATIO = 1.5;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const seconds = (ms: number) => (ms / 1000).toFixed(2);
const load = () =>
  loadavg()
    .map((value) => value.toFixed(2))
    .join(' ');

function commandLine(path: string, threads?: number): { ms: number; text: string } | null {
  const started = performance.now();
  const run = spawnSync('tesseract', [path, '-'], {
    encoding: 'utf8',
    env: threads ? { ...process.env, OMP_THREAD_LIMIT: String(threads) } : process.env,
  });
  if (run.error || run.status !== 0) return null;
  return { ms: performance.now() - started, text: run.stdout };
}

async function main() {
  const outDir = await mkdtemp(join(tmpdir(), 'versari-bench-scans-'));
  await build({
    configFile: fileURLToPath(new URL('../harness/vite.config.ts', import.meta.url)),
    build: { outDir },
    logLevel: 'silent',
  });
  const site = await serveDist(outDir);
  const browser = await launchChromium();
  try {
    const page = await (await browser.newContext()).newPage();
    await page.goto(`${site.url}/`);
    await page.locator('#root[data-ready="true"]').waitFor({ state: 'attached', timeout: 60_000 });
    console.log(`load average at start: ${load()}`);
    const engineMs = await page.evaluate(async () => {
      const importer = await window.harness.importer();
      const started = performance.now();
      await importer.getOcrEngine();
      return performance.now() - started;
    });
    console.log(`recognition engine created (first use): ${seconds(engineMs)} s`);

    const images = SONGS.flatMap((song) => SCANS.map((scan) => ({ song, ...scan })));
    const runs = images.map(() => ({ app: [] as number[], cli: [] as number[], cli1: [] as number[] }));
    const texts = images.map(() => ({ app: '', cli: '' }));
    let firstPageMs = 0;
    let cliFound = true;
    for (let round = 0; round < ROUNDS; round++) {
      for (const [i, image] of images.entries()) {
        const path = fileURLToPath(fixture(`${image.song}.${image.file}`));
        const result = await page.evaluate(
          async ({ base64, name, type }) => {
            const { importFile } = await window.harness.importer();
            const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            const started = performance.now();
            const { text } = await importFile(new File([bytes], name, { type }));
            return { text, ms: performance.now() - started };
          },
          {
            base64: readFileSync(path).toString('base64'),
            name: `${image.song}.${image.file.split('.').pop()!}`,
            type: image.type,
          },
        );
        // The first page after the engine's creation runs code not yet optimised: counted on its own.
        if (round === 0 && i === 0) firstPageMs = result.ms;
        else runs[i]!.app.push(result.ms);
        texts[i]!.app = result.text;
        const cli = cliFound ? commandLine(path) : null;
        const cli1 = cli ? commandLine(path, 1) : null;
        if (!cli || !cli1) {
          cliFound = false;
          continue;
        }
        runs[i]!.cli.push(cli.ms);
        runs[i]!.cli1.push(cli1.ms);
        texts[i]!.cli = cli.text;
      }
    }
    console.log(`first page after the engine's creation: ${seconds(firstPageMs)} s`);
    if (!cliFound)
      console.log('tesseract command line not found (Debian: tesseract-ocr): its columns are empty');
    console.log(
      `median of ${ROUNDS} runs (${ROUNDS - 1} for the first image), seconds a page: page | command line | ` +
        'command line, one thread | page ÷ command line',
    );
    for (const [i, image] of images.entries()) {
      const truth = scannedTruth(image.song);
      const app = median(runs[i]!.app);
      const gaps = (text: string) => {
        const g = stanzaGaps(text, truth);
        return g ? `gaps ${g.kept}/${g.of}, ${g.inside} inside` : 'lines differ';
      };
      let row = `${image.song} ${image.kind}: ${seconds(app)}`;
      if (cliFound) {
        const cli = median(runs[i]!.cli);
        const ratio = app / cli;
        row +=
          ` | ${seconds(cli)} | ${seconds(median(runs[i]!.cli1))} | ${ratio.toFixed(2)} ` +
          `(target ${TARGET_RATIO}) ${ratio <= TARGET_RATIO ? 'ok' : 'OVER'}`;
      }
      console.log(row);
      console.log(
        `  page: CER ${cer(texts[i]!.app, truth).toFixed(4)}, ${gaps(texts[i]!.app)}` +
          (cliFound
            ? `; command line: CER ${cer(texts[i]!.cli, truth).toFixed(4)}, ${gaps(texts[i]!.cli)}`
            : ''),
      );
    }
    console.log(`load average at end: ${load()}`);
  } finally {
    await browser.close();
    await site.close();
    await rm(outDir, { recursive: true, force: true });
  }
}

await main();
