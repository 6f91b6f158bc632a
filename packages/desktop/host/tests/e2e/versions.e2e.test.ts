// A version certified in the real host: the certificate saved through the GTK save dialog, then checked offline by
// the service's checker, which refuses the same file with one letter of the title changed.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { describe, expect, test } from 'vitest';

import {
  appFolders,
  repoRoot,
  saveInDialog,
  screenshotDir,
  whyHostTestsCannotRun,
} from './host';
import { clickText, signIn } from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host certificate test: ${missing}.`);

function verify(...args: string[]) {
  const checked = spawnSync(
    join(repoRoot, 'node_modules/.bin/tsx'),
    [join(repoRoot, 'packages/service/scripts/verify-certificate.ts'), ...args],
    { encoding: 'utf8' },
  );
  return { status: checked.status, first: checked.stdout.split('\n')[0] };
}

describe.skipIf(missing !== null)('a certificate saved from the real host', () => {
  const bed = hostTestBed();

  test('Timestamp a version, save the .vrts through the save dialog: valid offline, an edited copy is not', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    await api.song.create.mutate({ id: 'song_host_certified', title: 'Harbour Lights', lyrics: 'tide comes in\n' });
    const key = (await (await fetch(`${bed.service.url}/timestamp/key`)).json()) as { keyId: string };
    const files = mkdtempSync(join(tmpdir(), 'versari-certificate-'));
    const host = await bed.launch(appFolders(), { env: { GTK_USE_PORTAL: '0' } });
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.song-pill-title', 'Harbour Lights');
      await clickText(session, '.rp-tab', 'Versions');
      await session.click(await session.waitForElement('[aria-label="Timestamp version 1"]', 60_000));
      await clickText(session, '.confirm-dialog-btn', 'Create certificate');

      const target = join(files, 'harbour.vrts');
      await saveInDialog(bed.display, target);
      const written = await waitFor(
        'the whole certificate file',
        async () => {
          if (!existsSync(target)) return undefined;
          const text = readFileSync(target, 'utf8');
          return text.endsWith('}\n') ? text : undefined;
        },
        60_000,
      );
      await session.waitForElement('[aria-label="Save the certificate for version 1"]', 60_000);
      await session.waitForElement('.vh-chip--timestamped', 60_000);
      await session.screenshot(join(screenshotDir, 'versions-certified.png'));
      const [summary] = (await api.timestamp.list.query({ songId: 'song_host_certified' })).items;
      const { certificate } = await api.timestamp.get.query({ id: summary!.id });
      expect(written).toBe(`${JSON.stringify(certificate, null, 2)}\n`);

      const lyrics = join(files, 'lyrics.txt');
      writeFileSync(lyrics, 'tide comes in\n');
      expect(verify(target, '--lyrics', lyrics, '--key-id', key.keyId)).toEqual({ status: 0, first: 'valid' });
      const edited = join(files, 'edited.vrts');
      writeFileSync(edited, written.replace('"Harbour Lights"', '"Harbour Lighta"'));
      expect(verify(edited)).toEqual({
        status: 1,
        first: 'invalid: message imprint: the payload is not the one signed',
      });
    } finally {
      await host.stop();
    }
  }, 180_000);
});
