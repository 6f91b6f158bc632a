// A certificate of a version and the song file exported while that version is the song's: the lyrics taken out
// of the file are the certified ones, as the offline checker sees them.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { procedureResults } from '../../api';
import { issuedCertificate, serializeCertificateFile } from '../../certificates/file';
import { exportSongFile } from './export';
import { parseSongFile } from './parse';

const root = fileURLToPath(new URL('../../../../../', import.meta.url));

let service: TestService;
let scratch: string;
beforeAll(async () => {
  service = await startTestService();
  scratch = mkdtempSync(join(tmpdir(), 'versari-song-certificate-'));
});
afterAll(async () => {
  await service.stop();
  rmSync(scratch, { recursive: true, force: true });
});

/** The offline checker as a user runs it: its first line of output and its exit status. */
function verify(certificate: string, lyrics: string) {
  const run = spawnSync(
    join(root, 'node_modules/.bin/tsx'),
    [join(root, 'packages/service/scripts/verify-certificate.ts'), certificate, '--lyrics', lyrics],
    { encoding: 'utf8' },
  );
  return { status: run.status, first: run.stdout.split('\n')[0] };
}

/** The song file the editor's export writes for the song as stored now: the lyrics taken back out of it. */
async function exportedLyrics(api: ReturnType<TestService['client']>, id: string): Promise<string> {
  const stored = (await api.song.list.query()).find((song) => song.id === id)!;
  let written = '';
  await exportSongFile({
    songId: id,
    isDraft: false,
    song: { title: stored.title, lyrics: stored.lyrics },
    prefs: { fileNamingConvention: '{title}', exportIncludeMetadata: true, includeVoiceNotes: false },
    save: ({ data }) => {
      written = data;
      return Promise.resolve(true);
    },
  });
  const parsed = parseSongFile(written);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.bundle.song.lyrics;
}

test('each version certified verifies against the lyrics of its song file, and only those', async () => {
  const user = await service.createUser();
  const api = service.client({ token: user.token });
  const id = 'song_certified_file';
  // As an import or another device stores them: no final line feed, spaces at a line's end, a CR LF.
  const lyrics = [
    'Harbour lights  \r\nhold the water still\n\n5 4 3 2 1',
    'Harbour lights  \r\nhold the water still\n\n5 4 3 2 1\nevery lamp goes out but one  ',
  ];
  await api.song.create.mutate({ id, title: 'Harbour Lights', lyrics: lyrics[0]! });
  const files: { certificate: string; lyrics: string }[] = [];
  for (const [i, text] of lyrics.entries()) {
    if (i > 0) {
      await api.song.update.mutate({
        id,
        data: { lyrics: text },
        versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
      });
    }
    const versions = procedureResults['song.listVersions'].parse(
      await api.song.listVersions.query({ songId: id }),
    );
    const version = versions.items.find((v) => v.versionNumber === i + 1)!;
    const certificate = issuedCertificate(
      'timestamp.create',
      await api.timestamp.create.mutate({ songId: id, versionId: version.id }),
    );
    const fromFile = await exportedLyrics(api, id);
    expect(fromFile).toBe(text);
    files.push({ certificate: join(scratch, `v${i + 1}.vrts`), lyrics: join(scratch, `v${i + 1}.txt`) });
    writeFileSync(files[i]!.certificate, serializeCertificateFile(certificate));
    writeFileSync(files[i]!.lyrics, fromFile);
  }

  expect(files.map((file) => verify(file.certificate, file.lyrics))).toEqual([
    { status: 0, first: 'valid' },
    { status: 0, first: 'valid' },
  ]);
  expect(verify(files[0]!.certificate, files[1]!.lyrics)).toEqual({
    status: 1,
    first: 'invalid: lyrics: their digest differs from the certified one',
  });
}, 60_000);
