// Backups to the cloud drives, made by a real service into its providers' stand-ins with the page's connection:
// song files the folder listing shows and "Import song" reads back.
import { startTestService, testClock, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { parseSongFile } from '../../io/song-file/parse';
import { createStorageAdapter, type FolderEntry, type StorageAdapter } from './adapters';
import type { CloudProvider } from './providerIds';
import type { StorageProviderSettings } from './providerSettings';
import { standInConnection } from './standInFlow';

const clock = testClock();
let service: TestService;
let bare: TestService;
beforeAll(async () => {
  service = await startTestService({ clock, providerStandIns: true });
  bare = await startTestService();
}, 60_000);
afterAll(async () => {
  await service?.stop();
  await bare?.stop();
});

const PROVIDERS: CloudProvider[] = ['dropbox', 'onedrive', 'google-drive'];

interface Drive {
  token: string;
  adapter: StorageAdapter;
  settings: StorageProviderSettings;
}

async function connect(provider: CloudProvider): Promise<Drive> {
  const connection = await standInConnection(service, { now: () => clock.now() });
  const { accessToken } = await connection.connect(provider);
  const adapter = createStorageAdapter({ provider, accessToken, settings: connection.settings });
  return { token: accessToken, adapter, settings: connection.settings };
}

/** Headers carry ASCII only: the rest as JSON escapes, as Dropbox asks. */
const asciiJson = (value: unknown) =>
  JSON.stringify(value).replace(
    /[\u007f-\uffff]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );

/** A file's text, downloaded the way each provider serves it. */
async function download(provider: CloudProvider, drive: Drive, file: FolderEntry): Promise<string> {
  const auth = { authorization: `Bearer ${drive.token}` };
  const answer =
    provider === 'dropbox'
      ? await fetch(`${service.url}/providers/dropbox/content/2/files/download`, {
          method: 'POST',
          headers: { ...auth, 'dropbox-api-arg': asciiJson({ path: file.path }) },
        })
      : provider === 'onedrive'
        ? await fetch(`${drive.settings.onedrive.apiBase}/v1.0/me/drive/items/${file.id}/content`, {
            headers: auth,
          })
        : await fetch(`${drive.settings['google-drive'].apiBase}/drive/v3/files/${file.id}?alt=media`, {
            headers: auth,
          });
  if (!answer.ok) throw new Error(`download answered ${answer.status}`);
  return answer.text();
}

const files = async (drive: Drive, path: string) =>
  (await drive.adapter.listDirectories(path)).filter((entry) => entry.isFile === true);

let songs = 0;
async function userWithSongs(titles: readonly string[]): Promise<{ user: TestUser; ids: string[] }> {
  const user = await service.createUser();
  const client = service.client({ token: user.token });
  const ids: string[] = [];
  for (const title of titles) {
    const id = `song_cloud_${++songs}`;
    await client.song.create.mutate({ id, title, lyrics: `${title}\nsecond line\n`, bpm: 100 });
    ids.push(id);
  }
  return { user, ids };
}

describe.each(PROVIDERS)('%s', (provider) => {
  test('a backup of all songs is one song file per song in the chosen folder, listed beside its folders and read back by "Import song"', async () => {
    const drive = await connect(provider);
    await drive.adapter.createDirectory('Versari');
    await drive.adapter.createDirectory('Versari/Old takes');
    const { user, ids } = await userWithSongs(['Harbour Lights', 'Café / Night']);
    const client = service.client({ token: user.token });
    clock.advance(1000);
    expect(
      await client.storage.backupAll.mutate({ provider, basePath: 'Versari', accessToken: drive.token }),
    ).toEqual({ succeeded: 2, failed: 0 });
    const stamp = new Date(clock.now()).toISOString().replace(/[:.]/g, '-');
    const listed = await drive.adapter.listDirectories('Versari');
    expect(listed.map((entry) => [entry.name, entry.isFile === true])).toEqual([
      ['Old takes', false],
      [`Café _ Night [${ids[1]}] ${stamp}.vrsi`, true],
      [`Harbour Lights [${ids[0]}] ${stamp}.vrsi`, true],
    ]);
    const read = await Promise.all(
      listed
        .filter((entry) => entry.isFile)
        .map(async (file) => parseSongFile(await download(provider, drive, file))),
    );
    expect(read).toEqual([
      {
        ok: true,
        bundle: expect.objectContaining({
          song: { title: 'Café / Night', lyrics: 'Café / Night\nsecond line\n', bpm: 100 },
          recordings: [],
        }),
      },
      {
        ok: true,
        bundle: expect.objectContaining({
          song: { title: 'Harbour Lights', lyrics: 'Harbour Lights\nsecond line\n', bpm: 100 },
        }),
      },
    ]);
    // A folder made on the way, and the top of the drive without a folder.
    await client.storage.backup.mutate({
      songId: ids[0] as string,
      provider,
      basePath: 'Versari/New/Deeper',
      accessToken: drive.token,
    });
    expect((await files(drive, 'Versari/New/Deeper')).map((file) => file.name)).toEqual([
      `Harbour Lights [${ids[0]}] ${stamp}.vrsi`,
    ]);
    await client.storage.backup.mutate({ songId: ids[0] as string, provider, accessToken: drive.token });
    expect((await files(drive, '')).map((file) => file.name)).toEqual([
      `Harbour Lights [${ids[0]}] ${stamp}.vrsi`,
    ]);
  });

  test('the newest backups of each song are kept, up to the retention count', async () => {
    const drive = await connect(provider);
    const { user, ids } = await userWithSongs(['Kept', 'Other']);
    const client = service.client({ token: user.token });
    await client.user.patchPreferences.mutate({ sync: { backupRetentionCount: 2 } });
    const [kept, other] = ids as [string, string];
    const target = { provider, basePath: 'Backups', accessToken: drive.token };
    clock.advance(1000);
    await client.storage.backup.mutate({ songId: other, ...target });
    const stamps: string[] = [];
    for (let i = 0; i < 3; i++) {
      clock.advance(1000);
      stamps.push(new Date(clock.now()).toISOString().replace(/[:.]/g, '-'));
      await client.storage.backup.mutate({ songId: kept, ...target });
    }
    // Two within one millisecond keep both names apart.
    await client.storage.backup.mutate({ songId: kept, ...target });
    expect((await files(drive, 'Backups')).map((file) => file.name).sort()).toEqual(
      [
        `Kept [${kept}] ${stamps[2]}.vrsi`,
        `Kept [${kept}] ${stamps[2]} 1.vrsi`,
        expect.stringMatching(new RegExp(`^Other \\[${other}\\] .*\\.vrsi$`)),
      ].sort(),
    );
  });
});

describe('a backup that cannot be made fails with a text saying why, and earlier backups stay', () => {
  // Each row: how the request goes wrong, and the start of what the user is told.
  test.each([
    {
      what: 'no connection',
      call: () => ({ provider: 'dropbox' as const, basePath: 'Safe' }),
      message: 'Dropbox is not connected. Connect it in Settings > Sync & Backup, then back up again.',
    },
    {
      what: 'a token the drive does not know',
      call: () => ({ provider: 'dropbox' as const, basePath: 'Safe', accessToken: 'not-a-token' }),
      message: /^The connection to Dropbox has ended or was refused\. Connect it again/,
    },
    {
      what: "another provider's token",
      call: (drive: Drive) => ({ provider: 'onedrive' as const, basePath: 'Safe', accessToken: drive.token }),
      message: /^The connection to Microsoft OneDrive has ended or was refused/,
    },
    {
      what: 'a folder path through one of the backup files',
      call: (drive: Drive, file: string) => ({
        provider: 'dropbox' as const,
        basePath: `Safe/${file}/inner`,
        accessToken: drive.token,
      }),
      message: /^"Safe\/.*\.vrsi" in Dropbox is a file, not a folder\. Choose a folder for the backups\.$/,
    },
    {
      what: 'iCloud Drive',
      call: () => ({ provider: 'icloud' as const, basePath: 'Safe' }),
      message: /^iCloud Drive cannot be reached from this computer, so no backup was made there\./,
    },
  ])('$what', async ({ call, message }) => {
    const drive = await connect('dropbox');
    const { user, ids } = await userWithSongs(['Safe song']);
    const client = service.client({ token: user.token });
    clock.advance(1000);
    await client.storage.backupAll.mutate({
      provider: 'dropbox',
      basePath: 'Safe',
      accessToken: drive.token,
    });
    const before = await files(drive, 'Safe');
    expect(before).toHaveLength(1);
    const target = call(drive, (before[0] as FolderEntry).name);
    clock.advance(1000);
    for (const attempt of [
      client.storage.backupAll.mutate(target),
      client.storage.backup.mutate({ songId: ids[0] as string, ...target }),
    ]) {
      const error = await attempt.then(
        () => null,
        (failure: unknown) => failure as { message: string; data?: { code?: string } },
      );
      expect(error?.data?.code).toBe('PRECONDITION_FAILED');
      expect(error?.message).toMatch(message);
    }
    expect(await files(drive, 'Safe')).toEqual(before);
    expect(await drive.adapter.listDirectories('Safe')).toEqual(before);
  });

  test('a service that serves no stand-ins says it cannot reach the drive', async () => {
    const user = await bare.createUser();
    const client = bare.client({ token: user.token });
    await client.song.create.mutate({ id: 'song_unreachable', title: 'Away', lyrics: '' });
    const error = await client.storage.backupAll
      .mutate({ provider: 'google-drive', basePath: 'Versari', accessToken: 'any' })
      .then(
        () => null,
        (failure: unknown) => failure as { message: string },
      );
    expect(error?.message).toBe(
      'This service cannot reach Google Drive, so no backup was made there. Choose "Local folder" as the backup provider in Settings > Sync & Backup.',
    );
  });
});
