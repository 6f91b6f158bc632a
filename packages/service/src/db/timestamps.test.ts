import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { verifyCertificate } from '../authority/verifier.js';
import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';

let n = 0;
const songId = () => `song_t${++n}_${Math.random().toString(36).slice(2, 8)}`;
const anyChange = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 };
const file = (certificate: unknown) => `${JSON.stringify(certificate, null, 2)}\n`;

describe('timestamps', () => {
  const clock = testClock();
  const folder = mkdtempSync(join(tmpdir(), 'versari-timestamps-'));
  const databasePath = join(folder, 'service.sqlite');
  let service: TestService;
  let alice: TestUser;
  let bob: TestUser;
  beforeAll(async () => {
    service = await startTestService({ clock, databasePath });
    alice = await service.createUser();
    bob = await service.createUser();
  });
  afterAll(async () => {
    await service.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  const as = (user: TestUser) => service.client({ token: user.token });
  async function song(user: TestUser, ...takes: string[]): Promise<{ id: string; versionIds: string[] }> {
    const id = songId();
    const [first = '', ...rest] = takes;
    await as(user).song.create.mutate({ id, title: 'Night Drive', lyrics: first });
    for (const lyrics of rest)
      await as(user).song.update.mutate({ id, data: { lyrics }, versionPreferences: anyChange });
    const listed = await as(user).song.listVersions.query({ songId: id, limit: 100 });
    return { id, versionIds: listed.items.map((v) => v.id).reverse() };
  }

  test('a certificate of a version verifies with its lyrics and the published key, marks the version and is issued once', async () => {
    const { id, versionIds } = await song(alice, 'first take', 'second take');
    const { certificate } = await as(alice).timestamp.create.mutate({
      songId: id,
      versionId: versionIds[0]!,
    });
    const key = (await (await fetch(`${service.url}/timestamp/key`)).json()) as {
      publicKey: string;
      keyId: string;
    };
    expect(certificate.timestamp.publicKey).toBe(key.publicKey);
    expect(certificate.payload).toMatchObject({ title: 'Night Drive', versionNumber: 1 });
    expect(verifyCertificate(file(certificate), { lyrics: 'first take', keyId: key.keyId }).valid).toBe(true);
    expect(certificate.timestamp.tsaUrl).toBe(`${service.url}/timestamp`);

    const versions = (await as(alice).song.listVersions.query({ songId: id, limit: 10 })).items;
    expect(versions.map((v) => [v.versionNumber, v.timestampedAt ?? null])).toEqual([
      [2, null],
      [1, certificate.timestamp.genTime],
    ]);
    const again = await as(alice).timestamp.create.mutate({ songId: id, versionId: versionIds[0]! });
    expect(again.certificate).toEqual(certificate);
    expect((await as(alice).timestamp.list.query({ songId: id })).items).toHaveLength(1);
    expect(statSync(join(folder, 'signing-key.pem')).mode & 0o777).toBe(0o600);
  });

  test.each([
    { name: "another account's song", who: 'bob', version: 'own' },
    { name: "another song's version", who: 'alice', version: 'other' },
    { name: 'a version id that is not a number', who: 'alice', version: 'x1' },
  ] as const)('create with $name: NOT_FOUND, nothing recorded', async ({ who, version }) => {
    const own = await song(alice, 'mine');
    const other = await song(bob, 'theirs');
    const versionId =
      version === 'own' ? own.versionIds[0]! : version === 'other' ? other.versionIds[0]! : version;
    const before = service.rows('SELECT id FROM timestamps').length;
    const caller = as(who === 'bob' ? bob : alice);
    expect((await failure(caller.timestamp.create.mutate({ songId: own.id, versionId }))).data?.code).toBe(
      'NOT_FOUND',
    );
    expect(service.rows('SELECT id FROM timestamps')).toHaveLength(before);
  });

  test("get and list answer only the caller's certificates", async () => {
    const { id, versionIds } = await song(alice, 'only mine');
    await as(alice).timestamp.create.mutate({ songId: id, versionId: versionIds[0]! });
    const [summary] = (await as(alice).timestamp.list.query({ songId: id })).items;
    expect((await failure(as(bob).timestamp.get.query({ id: summary!.id }))).data?.code).toBe('NOT_FOUND');
    expect((await as(bob).timestamp.list.query({ songId: id })).items).toEqual([]);
    expect((await as(bob).timestamp.list.query({ limit: 100 })).items.map((s) => s.id)).not.toContain(
      summary!.id,
    );
    expect((await failure(as(alice).timestamp.list.query({ limit: 101 }))).data?.code).toBe('BAD_REQUEST');
  });

  test('a certificate outlives its version, the trash and a purge; after a restart old ones still verify', async () => {
    await as(alice).user.patchPreferences.mutate({ general: { trashEnabled: true, trashRetentionDays: 30 } });
    const { id, versionIds } = await song(alice, 'one', 'two');
    const { certificate } = await as(alice).timestamp.create.mutate({
      songId: id,
      versionId: versionIds[0]!,
    });
    const status = async () => {
      const [s] = (await as(alice).timestamp.list.query({ songId: id })).items;
      return [s?.versionNumber, s?.songStatus];
    };
    expect(await status()).toEqual([1, 'active']);
    await as(alice).song.deleteVersion.mutate({ songId: id, versionNumber: 1 });
    expect(await status()).toEqual([null, 'active']);
    await as(alice).song.delete.mutate({ id });
    expect(await status()).toEqual([null, 'trashed']);
    await as(alice).trash.purgeSong.mutate({ id });
    expect(await status()).toEqual([null, 'deleted']);

    await service.stop();
    service = await startTestService({ clock, databasePath });
    const [summary] = (await as(alice).timestamp.list.query({ songId: id })).items;
    const stored = await as(alice).timestamp.get.query({ id: summary!.id });
    expect(stored.certificate).toEqual(certificate);
    expect(verifyCertificate(file(stored.certificate), { keyId: certificate.timestamp.keyId }).valid).toBe(
      true,
    );
    const fresh = await song(alice, 'after restart');
    const next = await as(alice).timestamp.create.mutate({
      songId: fresh.id,
      versionId: fresh.versionIds[0]!,
    });
    expect(next.certificate.timestamp.keyId).toBe(certificate.timestamp.keyId);
  });
});
