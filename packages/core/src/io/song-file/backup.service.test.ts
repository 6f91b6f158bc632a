// A backup the service makes to a local folder is a song file this page's "Import song" opens as it is.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { metronomePrefsToSettings } from '../../audio/metronome-settings';
import { defaultSection } from '../../prefs';
import { parseSongFile } from './parse';

let service: TestService;
let folder: string;
beforeAll(async () => {
  service = await startTestService();
  folder = mkdtempSync(join(tmpdir(), 'versari-song-backups-'));
});
afterAll(async () => {
  await service.stop();
  rmSync(folder, { recursive: true, force: true });
});

test('a backup to a local folder is one song file per song that "Import song" reads back', async () => {
  const user = await service.createUser();
  const client = service.client({ token: user.token });
  const metronomeSettings = { ...metronomePrefsToSettings(defaultSection('metronome')), bpm: 92 };
  const songs = [
    {
      id: 'song_backup_one',
      title: 'Harbour Lights',
      lyrics: '[Verse]\nropes and tide\n',
      bpm: 92,
      key: 'D minor',
    },
    { id: 'song_backup_two', title: 'Second / Song', lyrics: 'é ✓ 🎵\n', genre: 'folk', metronomeSettings },
  ];
  for (const song of songs) await client.song.create.mutate(song);
  const target = join(folder, 'Versari Backups');
  expect(await client.storage.backupAll.mutate({ provider: 'local', basePath: target })).toMatchObject({
    succeeded: 2,
  });
  const files = readdirSync(target).sort();
  expect(files).toHaveLength(2);
  const read = files.map((name) => parseSongFile(readFileSync(join(target, name), 'utf8')));
  expect(read).toEqual([
    {
      ok: true,
      bundle: expect.objectContaining({
        song: { title: 'Harbour Lights', lyrics: '[Verse]\nropes and tide\n', bpm: 92, key: 'D minor' },
        recordings: [],
      }),
    },
    {
      ok: true,
      bundle: expect.objectContaining({
        song: { title: 'Second / Song', lyrics: 'é ✓ 🎵\n', genre: 'folk', metronomeSettings },
      }),
    },
  ]);
});
