// The document importer in Debian's chromium on the harness page with its shipped files: creating the recognition
// engine on first use (target 10 s), recognising a 1,200 × 400 PNG of two printed lines (3 s) and reading a
// 200-page text PDF (5 s). Figures count only from a quiet machine: the load average is printed beside them.
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { PDFDocument, StandardFonts } from 'pdf-lib';
import { build } from 'vite';

import type {} from '../harness/main';
import { launchChromium, serveDist } from '../tests/browser';

const TARGETS = { engineMs: 10_000, imageMs: 3_000, pdfMs: 5_000 };

async function textPdf(pages: number): Promise<string> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= pages; n++) {
    const page = doc.addPage([595, 842]);
    for (let line = 0; line < 30; line++) {
      page.drawText(`Page ${n}, line ${line + 1}: the city hums a song I used to know`, {
        x: 50,
        y: 780 - line * 24,
        size: 12,
        font,
      });
    }
  }
  return Buffer.from(await doc.save()).toString('base64');
}

async function main() {
  const outDir = await mkdtemp(join(tmpdir(), 'versari-bench-import-'));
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
    const pdf = await textPdf(200);
    const report = await page.evaluate(async (pdfBase64) => {
      const importer = await window.harness.importer();
      let started = performance.now();
      await importer.getOcrEngine();
      const engineMs = performance.now() - started;

      const canvas = document.createElement('canvas');
      canvas.width = 1200;
      canvas.height = 400;
      const g = canvas.getContext('2d')!;
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, 1200, 400);
      g.fillStyle = '#000000';
      g.font = '64px sans-serif';
      g.fillText('Hold on to the night', 60, 150);
      g.fillText('We run until morning', 60, 280);
      const png = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      started = performance.now();
      const image = await importer.importFile(new File([png], 'lines.png', { type: 'image/png' }));
      const imageMs = performance.now() - started;

      const bytes = Uint8Array.from(atob(pdfBase64), (c) => c.charCodeAt(0));
      started = performance.now();
      const text = await importer.importFile(new File([bytes], 'long.pdf', { type: 'application/pdf' }));
      const pdfMs = performance.now() - started;
      return {
        engineMs,
        imageMs,
        imageText: image.text,
        confidence: image.confidence,
        pdfMs,
        pdfMethod: text.method,
        pdfChars: text.text.length,
      };
    }, pdf);
    const load = loadavg()
      .map((value) => value.toFixed(2))
      .join(' ');
    const line = (name: string, ms: number, target: number) =>
      `${name}: ${(ms / 1000).toFixed(2)} s (target under ${target / 1000} s) ${ms < target ? 'ok' : 'OVER'}`;
    console.log(`load average: ${load}`);
    console.log(line('recognition engine created (first use)', report.engineMs, TARGETS.engineMs));
    console.log(line('1,200 × 400 PNG of two printed lines recognised', report.imageMs, TARGETS.imageMs));
    console.log(`  text ${JSON.stringify(report.imageText)}, confidence ${report.confidence?.toFixed(2)}`);
    console.log(line('200-page text PDF read', report.pdfMs, TARGETS.pdfMs));
    console.log(`  method ${report.pdfMethod}, ${report.pdfChars} characters`);
  } finally {
    await browser.close();
    await site.close();
    await rm(outDir, { recursive: true, force: true });
  }
}

await main();
