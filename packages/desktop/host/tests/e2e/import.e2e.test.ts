// Import File in the real host: an image of printed lines and a scanned PDF page recognised by the shipped engine
// through WebKitGTK's workers, WebAssembly and the page's content policy, with a screenshot of the preview and its
// confidence for people to look at; the recognised text appended to the song.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { PDFDocument } from 'pdf-lib';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';
import { cer } from '../../../web/harness/scan-score.ts';
import { clickText, signIn, withText } from './page-actions';
import { waitFor } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host import test: ${missing}.`);

let display: Display;
let service: TestService;

// Two printed lines on a canvas of the page itself, as PNG bytes in Base64.
const DRAW_PNG = `
const done = arguments[arguments.length - 1];
const canvas = document.createElement('canvas');
canvas.width = 1200;
canvas.height = 400;
const g = canvas.getContext('2d');
g.fillStyle = '#ffffff';
g.fillRect(0, 0, 1200, 400);
g.fillStyle = '#000000';
g.font = '64px sans-serif';
g.fillText(arguments[0][0], 60, 150);
g.fillText(arguments[0][1], 60, 280);
const url = canvas.toDataURL('image/png');
done(url.slice(url.indexOf(',') + 1));`;

const PRINTED = ['Hold on to the night', 'We run until morning'];
// The engine picks its build by the processor's instructions, and another build may read a letter otherwise: the
// text is to be the printed lines, nearly letter for letter.
const NEARLY = 0.1;

/** What the dialog shows, for a failure to say where the import stood. */
const DIALOG_TEXT = `const dialog = document.querySelector('.import-dialog');
const text = document.querySelector('.import-preview-text');
return dialog ? dialog.innerText + (text ? '\\n[text] ' + text.value : '') : '(no dialog)';`;

describe.skipIf(missing !== null)('Import File in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('an image and a scanned PDF page are recognised on the device and the text appended', async () => {
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-import-'));
    const user = await service.createUser();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    try {
      const { session } = host;
      await signIn(session, user);
      await session.click(await session.findElement('.ysp-new-btn'));
      const area = await session.waitForElement('.lyrics-textarea', 60_000);
      await session.sendKeys(area, 'My first line');
      await waitFor('the typed line', async () =>
        (await session.executeSync('return arguments[0].value;', [area])) === 'My first line' ? true : undefined,
      );

      const png = Buffer.from(String(await session.executeAsync(DRAW_PNG, [PRINTED])), 'base64');
      const pngPath = join(files, 'lines.png');
      writeFileSync(pngPath, png);
      const doc = await PDFDocument.create();
      const image = await doc.embedPng(png);
      doc.addPage([600, 600]).drawImage(image, { x: 30, y: 210, width: 540, height: 180 });
      const pdfPath = join(files, 'scan.pdf');
      writeFileSync(pdfPath, await doc.save());

      await clickText(session, '.nav-item', 'Import File');
      await session.sendKeys(await session.waitForElement('.import-drop input[type=file]'), pngPath);
      const confidence = await session.waitForElement('.import-preview-confidence', 120_000);
      const label = String(await session.executeSync('return arguments[0].textContent;', [confidence]));
      expect(label).toMatch(/^OCR confidence: \d+%$/);
      const text = await waitFor('the recognised text', async () => {
        const value = await session.executeSync(
          "return document.querySelector('.import-preview-text').value;",
        );
        return typeof value === 'string' && value !== '' ? value : undefined;
      });
      expect(cer(text, PRINTED.join('\n'))).toBeLessThan(NEARLY);
      await session.screenshot(join(screenshotDir, 'import-image-preview.png'));

      await session.click(await withText(session, '.import-preview-change', 'Change file'));
      await session.sendKeys(await session.waitForElement('.import-drop input[type=file]'), pdfPath);
      await withText(session, '.import-preview-name', 'scan.pdf');
      const scanned = String(
        await session.executeSync("return document.querySelector('.import-preview-text').value;"),
      );
      expect(cer(scanned, PRINTED.join('\n'))).toBeLessThan(NEARLY);
      expect(await session.findElements('.import-preview-confidence')).toEqual([]);

      await session.click(await withText(session, '.import-dialog-confirm', 'Append to Song'));
      const lyrics = await waitFor('the appended text', async () => {
        const value = await session.executeSync('return arguments[0].value;', [area]);
        return typeof value === 'string' && value.startsWith('My first line\n\n') ? value : undefined;
      });
      expect(lyrics).toBe(`My first line\n\n${scanned}`);
      expect(await session.findElements('.import-dialog')).toEqual([]);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'import-failure.png')).catch(() => undefined);
      const dialog = await host.session.executeSync(DIALOG_TEXT).catch((why: unknown) => String(why));
      // The error last: a run's log is read from its end.
      throw new Error(`host log:\n${host.log()}\ndialog:\n${String(dialog)}\n${String(error)}`);
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  }, 300_000);
});
