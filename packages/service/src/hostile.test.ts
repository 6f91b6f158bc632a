// Requests as an attacker would send them, against the real service on a fresh database: each is answered
// plainly, the service keeps answering others, and no other account's data moves.
import Database from 'better-sqlite3';
import superjson from 'superjson';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { INCORRECT_LOGIN, TOO_MANY_LOGINS } from './auth/accounts.js';
import { startTestService, type TestService, type TestUser } from './testing.js';
import { postFormFrom } from './testSupport.js';
import { ANSWER_TOO_LARGE, TOO_MANY_CALLS } from './trpc.js';

type Answer = 'ok' | { code: string; message: string };

interface Wire {
  status: number;
  answers: Answer[];
  /** The data of the answers that succeeded, in order. */
  data: unknown[];
}

interface WireError {
  error: { json: { message: string; data: { code: string } } };
}
type WireItem = { result: { data: unknown } } | WireError;

const summary = (item: WireItem): Answer =>
  'error' in item ? { code: item.error.json.data.code, message: item.error.json.message } : 'ok';

/** One batched call on the wire, inputs given already in superjson's form ({json, meta}). */
async function wire(
  service: TestService,
  paths: string[],
  inputs: unknown[] | null,
  token?: string,
): Promise<Wire> {
  const auth: Record<string, string> = token ? { authorization: `Bearer ${token}` } : {};
  const batch = Object.fromEntries((inputs ?? []).map((input, i) => [i, input]));
  const url = `${service.url}/api/trpc/${paths.join(',')}?batch=1`;
  const res =
    inputs === null
      ? await fetch(url, { headers: auth })
      : await fetch(url, {
          method: 'POST',
          headers: { 'content-type': 'application/json', ...auth },
          body: JSON.stringify(batch),
        });
  const body = (await res.json()) as WireItem[] | WireError;
  const items = Array.isArray(body) ? body : [body];
  return {
    status: res.status,
    answers: items.map(summary),
    data: items.flatMap((item) =>
      'result' in item ? [superjson.deserialize(item.result.data as never)] : [],
    ),
  };
}

/** A create whose metronome block names one object from many places, expanding to `copies` copies of a leaf. */
function expandingCreate(id: string, levels: number, fanOut: number): unknown {
  const nodes: Record<string, unknown> = { n0: { beat: 'x'.repeat(40) } };
  const refs: Record<string, string[]> = {};
  for (let level = 1; level <= levels; level++) {
    const slots = Array.from({ length: fanOut }, (_, i) => `s${i}`);
    nodes[`n${level}`] = Object.fromEntries(slots.map((s) => [s, null]));
    refs[`metronomeSettings.n${level - 1}`] = slots.map((s) => `metronomeSettings.n${level}.${s}`);
  }
  return {
    json: { id, title: 'Expanding', lyrics: '', metronomeSettings: nodes },
    meta: { referentialEqualities: refs },
  };
}

const songs = (n: number) => Array.from({ length: n }, (_, i) => `song_hostile_${i}`);

interface Row {
  name: string;
  attack: (service: TestService, attacker: TestUser) => Promise<unknown>;
  expected: unknown;
}

const rows: Row[] = [
  {
    name: 'superjson references expanding a 2.4 KB create to 537 MB (depth 22)',
    attack: async (service, attacker) => {
      const started = performance.now();
      const answer = await wire(
        service,
        ['song.create'],
        [expandingCreate('song_deep', 22, 2)],
        attacker.token,
      );
      const ms = performance.now() - started;
      const stored = await service.client({ token: attacker.token }).song.list.query();
      return { ...answer, quick: ms < 2000, stored: stored.length };
    },
    expected: {
      status: 400,
      answers: [
        {
          code: 'BAD_REQUEST',
          message: 'metronomeSettings: Too large once its references are expanded (at most 8 MiB).',
        },
      ],
      data: [],
      quick: true,
      stored: 0,
    },
  },
  {
    name: 'superjson references fanning out ten ways over six levels',
    attack: async (service, attacker) => {
      const answer = await wire(
        service,
        ['song.create'],
        [expandingCreate('song_wide', 6, 10)],
        attacker.token,
      );
      const stored = await service.client({ token: attacker.token }).song.list.query();
      return { answers: answer.answers, stored: stored.length };
    },
    expected: {
      answers: [
        {
          code: 'BAD_REQUEST',
          message: 'metronomeSettings: Too large once its references are expanded (at most 8 MiB).',
        },
      ],
      stored: 0,
    },
  },
  {
    name: 'superjson references expanding a metronome block past 16 KiB',
    attack: async (service, attacker) =>
      (await wire(service, ['song.create'], [expandingCreate('song_16k', 9, 2)], attacker.token)).answers,
    expected: [
      { code: 'BAD_REQUEST', message: 'metronomeSettings: Metronome settings may be at most 16 KiB' },
    ],
  },
  {
    name: 'a superjson reference that makes the metronome block contain itself',
    attack: async (service, attacker) =>
      (
        await wire(
          service,
          ['song.create'],
          [
            {
              json: { id: 'song_loop', title: 'Loop', lyrics: '', metronomeSettings: { self: null } },
              meta: { referentialEqualities: { metronomeSettings: ['metronomeSettings.self'] } },
            },
          ],
          attacker.token,
        )
      ).answers,
    expected: [
      {
        code: 'BAD_REQUEST',
        message: 'metronomeSettings: Too large once its references are expanded (at most 8 MiB).',
      },
    ],
  },
  {
    name: 'a song update whose metronome block is 17 KiB',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_big_metronome', title: 'Big', lyrics: '' });
      const answer = await wire(
        service,
        ['song.update'],
        [{ json: { id: 'song_big_metronome', data: { metronomeSettings: { pad: 'x'.repeat(17 * 1024) } } } }],
        attacker.token,
      );
      const [song] = await client.song.list.query();
      return { answers: answer.answers, metronome: song?.metronomeSettings };
    },
    expected: {
      answers: [
        { code: 'BAD_REQUEST', message: 'data.metronomeSettings: Metronome settings may be at most 16 KiB' },
      ],
      metronome: null,
    },
  },
  {
    name: 'a preferences section of 65 KiB',
    attack: async (service, attacker) => {
      const answer = await wire(
        service,
        ['user.patchPreferences'],
        [{ json: { general: { pad: 'x'.repeat(65 * 1024) } } }],
        attacker.token,
      );
      const profile = await service.client({ token: attacker.token }).user.getProfile.query();
      return { answers: answer.answers, preferences: profile.preferences };
    },
    expected: {
      answers: [{ code: 'BAD_REQUEST', message: 'general: A preferences section may be at most 64 KiB' }],
      preferences: null,
    },
  },
  {
    name: 'two patches of one preferences section, 40 KiB each',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.user.patchPreferences.mutate({ editor: { a: 'x'.repeat(40 * 1024) } });
      const second = await wire(
        service,
        ['user.patchPreferences'],
        [{ json: { editor: { b: 'x'.repeat(40 * 1024) } } }],
        attacker.token,
      );
      const profile = await client.user.getProfile.query();
      return { answers: second.answers, keys: Object.keys(profile.preferences?.editor as object) };
    },
    expected: {
      answers: [{ code: 'BAD_REQUEST', message: 'editor: A preferences section may be at most 64 KiB' }],
      keys: ['a'],
    },
  },
  {
    name: '51 creates in one batch',
    attack: async (service, attacker) => {
      const ids = songs(51);
      const answer = await wire(
        service,
        ids.map(() => 'song.create'),
        ids.map((id) => ({ json: { id, title: id, lyrics: '' } })),
        attacker.token,
      );
      const stored = await service.client({ token: attacker.token }).song.list.query();
      return { status: answer.status, answers: answer.answers, stored: stored.length };
    },
    expected: { status: 400, answers: [{ code: 'BAD_REQUEST', message: TOO_MANY_CALLS }], stored: 0 },
  },
  {
    name: 'one GET naming song.list 600 times',
    attack: async (service, attacker) => {
      const answer = await wire(service, Array<string>(600).fill('song.list'), null, attacker.token);
      return { status: answer.status, answers: answer.answers };
    },
    expected: { status: 400, answers: [{ code: 'BAD_REQUEST', message: TOO_MANY_CALLS }] },
  },
  {
    name: '50 full lists of an account with two songs of a million characters',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      for (const id of ['song_long_a', 'song_long_b'])
        await client.song.create.mutate({ id, title: id, lyrics: 'la '.repeat(333_333) });
      const answer = await wire(service, Array<string>(50).fill('song.list'), null, attacker.token);
      const firstRefused = answer.answers.findIndex((a) => a !== 'ok');
      return {
        status: answer.status,
        // The answers fill the request's budget in order; every later one is refused on its own.
        answered: answer.answers.slice(0, firstRefused).every((a) => a === 'ok'),
        someAnswered: firstRefused > 0,
        refused: [...new Set(answer.answers.slice(firstRefused).map((a) => JSON.stringify(a)))],
        full: (answer.data[0] as unknown[]).length,
      };
    },
    expected: {
      status: 207,
      answered: true,
      someAnswered: true,
      refused: [JSON.stringify({ code: 'PAYLOAD_TOO_LARGE', message: ANSWER_TOO_LARGE })],
      full: 2,
    },
  },
  {
    name: '50 sign-ins in one batch, the right password last',
    attack: async (service, attacker) => {
      const passwords = [...Array.from({ length: 49 }, (_, i) => `guess ${i}`), attacker.password];
      const answer = await wire(
        service,
        passwords.map(() => 'auth.login'),
        passwords.map((password) => ({ json: { email: attacker.email, password } })),
      );
      return count(answer.answers);
    },
    expected: {
      [JSON.stringify({ code: 'UNAUTHORIZED', message: INCORRECT_LOGIN })]: 10,
      [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS })]: 40,
    },
  },
  {
    name: '200 sign-ins in one batch',
    attack: async (service, attacker) => {
      const answer = await wire(
        service,
        Array<string>(200).fill('auth.login'),
        Array.from({ length: 200 }, (_, i) => ({ json: { email: attacker.email, password: `guess ${i}` } })),
      );
      // Nothing was checked, so the account's own password still works.
      const own = await service
        .client()
        .auth.login.mutate({ email: attacker.email, password: attacker.password });
      return { answers: answer.answers, own: own.user.email === attacker.email };
    },
    expected: { answers: [{ code: 'BAD_REQUEST', message: TOO_MANY_CALLS }], own: true },
  },
  {
    name: '200 sign-ins in parallel requests, then the right password',
    attack: async (service, attacker) => {
      const answers = await Promise.all(
        Array.from({ length: 200 }, async (_, i) => {
          const answer = await wire(
            service,
            ['auth.login'],
            [{ json: { email: attacker.email, password: `guess ${i}` } }],
          );
          return answer.answers[0] as Answer;
        }),
      );
      const right = await wire(
        service,
        ['auth.login'],
        [{ json: { email: attacker.email, password: attacker.password } }],
      );
      return { answers: count(answers), right: right.answers };
    },
    expected: {
      answers: {
        [JSON.stringify({ code: 'UNAUTHORIZED', message: INCORRECT_LOGIN })]: 10,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS })]: 190,
      },
      right: [{ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS }],
    },
  },
  {
    name: 'a title of 999 units ending in a lone surrogate',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({
        id: 'song_lone',
        title: `${'a'.repeat(998)}\uD83D`,
        lyrics: 'x\uDC00y',
      });
      const [song] = await client.song.list.query();
      return { title: song?.title, units: song?.title.length, lyrics: song?.lyrics };
    },
    expected: { title: `${'a'.repeat(998)}\uFFFD`, units: 999, lyrics: 'x\uFFFDy' },
  },
  {
    name: 'a title of 1,000 units ending in half an emoji, then an edit of it',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      const title = `${'a'.repeat(999)}\uD83D`;
      await client.song.create.mutate({ id: 'song_half', title, lyrics: '' });
      const [pulled] = await client.song.list.query();
      const edited = await client.song.update.mutate({
        id: 'song_half',
        data: { title: pulled?.title, lyrics: 'edited' },
      });
      return { units: pulled?.title.length, edited: edited.lyrics, title: edited.title === pulled?.title };
    },
    expected: { units: 1000, edited: 'edited', title: true },
  },
  {
    name: 'a metronome key that is a lone surrogate',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      const song = await client.song.create.mutate({
        id: 'song_key',
        title: 'Key',
        lyrics: '',
        metronomeSettings: { '\uDC00': 1 },
      });
      return song.metronomeSettings;
    },
    expected: { '\uFFFD': 1 },
  },
  {
    name: 'a trash retention of 1e300 days',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.user.patchPreferences.mutate({
        general: { trashEnabled: true, trashRetentionDays: 1e300 },
      });
      await client.song.create.mutate({ id: 'song_trashed', title: 'Gone', lyrics: '' });
      await client.song.delete.mutate({ id: 'song_trashed' });
      const profile = await client.user.getProfile.query();
      const trash = await client.trash.list.query();
      const item = trash.items[0];
      return {
        stored: (profile.preferences?.general as Record<string, unknown>).trashRetentionDays,
        days: item?.purgesAt ? (Date.parse(item.purgesAt) - Date.parse(item.deletedAt)) / 86_400_000 : null,
      };
    },
    expected: { stored: 30, days: 30 },
  },
  {
    name: 'a stored trash retention of 1e300 days, read back',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_trashed_old', title: 'Gone', lyrics: '' });
      await client.song.delete.mutate({ id: 'song_trashed_old' });
      const db = new Database(service.databasePath);
      db.prepare('INSERT OR REPLACE INTO preferences (user_id, document, updated_at) VALUES (?, ?, ?)').run(
        attacker.id,
        '{"general":{"trashRetentionDays":1e300},"sync":{"backupRetentionCount":-1e300}}',
        Date.now(),
      );
      db.close();
      const trash = await client.trash.list.query();
      const purge = await client.trash.purgeExpired.mutate();
      return { count: trash.count, purged: purge.purged };
    },
    expected: { count: 1, purged: 0 },
  },
  {
    name: 'the same update sent twice, the second time after another device changed the song',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      const created = await client.song.create.mutate({ id: 'song_twice', title: 'Twice', lyrics: 'one' });
      const push = {
        id: 'song_twice',
        changeId: 'change_1',
        data: { title: 'Twice', lyrics: 'two' },
        baseUpdatedAt: created.updatedAt,
        editedAt: created.updatedAt,
      };
      const first = await client.song.update.mutate(push);
      await client.song.update.mutate({ id: 'song_twice', data: { title: 'Twice', lyrics: 'three' } });
      const again = await client.song.update.mutate(push);
      const db = new Database(service.databasePath, { readonly: true });
      const versions = db.prepare("SELECT reason FROM song_versions WHERE song_id = 'song_twice'").all();
      db.close();
      const [stored] = await client.song.list.query();
      return {
        same: JSON.stringify(again) === JSON.stringify(first),
        conflict: again.conflict,
        versions,
        lyrics: stored?.lyrics,
      };
    },
    // Only the created content is a version: the updates came within the default rules' minute, and no conflict.
    expected: { same: true, conflict: false, versions: [{ reason: 'edit' }], lyrics: 'three' },
  },
  {
    name: "another account's change id is its own",
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      // The bystander's song and the change id it created it with: neither answers for this account.
      const answer = await wire(
        service,
        ['song.update'],
        [{ json: { id: 'song_bystander', changeId: 'change_1', data: { lyrics: 'taken' } } }],
        attacker.token,
      );
      await client.song.create.mutate({ id: 'song_own', title: 'Own', lyrics: '', changeId: 'change_1' });
      return { answers: answer.answers, own: (await client.song.list.query()).map((s) => s.id) };
    },
    expected: { answers: [{ code: 'NOT_FOUND', message: 'Song not found.' }], own: ['song_own'] },
  },
  {
    name: 'a metronome block of 20 MB stored before limits were kept, pulled',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_stored_big', title: 'Big', lyrics: 'kept' });
      const db = new Database(service.databasePath);
      db.prepare("UPDATE songs SET metronome_settings = ? WHERE id = 'song_stored_big'").run(
        `{"pad":"${'x'.repeat(20 * 1024 * 1024)}"}`,
      );
      db.close();
      const { changed } = await client.song.listChangedSince.query({ cursor: null });
      return changed.map((s) => ({ lyrics: s.lyrics, metronome: s.metronomeSettings }));
    },
    expected: [{ lyrics: 'kept', metronome: null }],
  },
  {
    name: 'ten wrong sign-in codes from one address',
    attack: async (service, attacker) => {
      const started = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
      const wrong = started.userCode === '999999' ? '999998' : '999999';
      const fields = { email: attacker.email, password: attacker.password };
      for (let i = 0; i < 10; i++)
        await postFormFrom('127.0.0.2', started.oauthUrl, { ...fields, code: wrong });
      const guesser = await postFormFrom('127.0.0.2', started.oauthUrl, {
        ...fields,
        code: started.userCode,
      });
      const owner = await postFormFrom('127.0.0.1', started.oauthUrl, { ...fields, code: started.userCode });
      return { guesser, owner };
    },
    expected: { guesser: 429, owner: 200 },
  },
];

function count(answers: Answer[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const a of answers) {
    const key = JSON.stringify(a);
    counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

describe('hostile requests', () => {
  let service: TestService;
  let bystander: TestUser;

  /** Everything the bystander's account holds, as stored. */
  const bystanderRows = (): string => {
    const db = new Database(service.databasePath, { readonly: true });
    try {
      const id = bystander.id;
      return JSON.stringify([
        db.prepare('SELECT * FROM songs WHERE user_id = ? ORDER BY id').all(id),
        db
          .prepare('SELECT v.* FROM song_versions v JOIN songs s ON s.id = v.song_id WHERE s.user_id = ?')
          .all(id),
        db.prepare('SELECT * FROM preferences WHERE user_id = ?').all(id),
        db.prepare('SELECT id, user_id, signed_in_at, expires_at FROM sessions WHERE user_id = ?').all(id),
      ]);
    } finally {
      db.close();
    }
  };

  beforeAll(async () => {
    service = await startTestService();
    bystander = await service.createUser();
    const client = service.client({ token: bystander.token });
    await client.song.create.mutate({
      id: 'song_bystander',
      changeId: 'change_1',
      title: 'Mine',
      lyrics: 'my words',
      metronomeSettings: { bpm: 90 },
    });
    await client.user.patchPreferences.mutate({ general: { trashRetentionDays: 7 } });
  });
  afterAll(() => service.stop());

  // Some rows make the service do real work (fifty lists of a large account): room for a loaded machine.
  test.each(rows)(
    '$name',
    async ({ attack, expected }) => {
      const before = bystanderRows();
      const attacker = await service.createUser();
      const answer = attack(service, attacker);
      const health = fetch(`${service.url}/healthz`).then((r) => r.status);
      expect(await answer).toEqual(expected);
      expect(await health).toBe(200);
      expect((await fetch(`${service.url}/healthz`)).status).toBe(200);
      expect(bystanderRows()).toBe(before);
    },
    60_000,
  );
});
