// Requests as an attacker would send them, against the real service on a fresh database: each is answered
// plainly, the service keeps answering others, and no other account's data moves.
import { createServer, get, request } from 'node:http';
import type { AddressInfo } from 'node:net';

import Database from 'better-sqlite3';
import superjson from 'superjson';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { AI_UNUSABLE } from './ai/gateway.js';
import { TOO_MANY_AI_CALLS } from './ai/limits.js';
import { EXPORT_TOO_LARGE, EXPORT_UNDER_WAY, INCORRECT_LOGIN, TOO_MANY_LOGINS } from './auth/accounts.js';
import { TOO_MANY_SIGN_IN_STARTS } from './auth/desktopSignIn.js';
import { TOO_MUCH_FEEDBACK } from './db/feedback.js';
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

/**
 * One exchange on a connection of its own: a kept-alive one may be closed by the service just as a large request
 * goes out on it, when a busy machine holds either side past the keep-alive time.
 */
function send(
  url: string,
  method: 'GET' | 'POST',
  headers: Record<string, string>,
  body?: string,
): Promise<{ status: number; text: string }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { method, headers, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, text: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

/**
 * A POST that sends only the first part of its body, then waits for the answer: what a service that reads every
 * body whole before judging it never gives. The rest is never sent; the connection is dropped after the answer.
 */
function sendPart(
  url: string,
  headers: Record<string, string>,
  part: string,
): Promise<{ status: number; answer: unknown }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { method: 'POST', headers, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('end', () => {
        req.destroy();
        resolve({ status: res.statusCode ?? 0, answer: JSON.parse(Buffer.concat(chunks).toString()) });
      });
    });
    req.on('error', reject);
    req.write(part);
  });
}

/** A POST of a body as given; answers the status and the answer's error text or its items' summaries. */
async function post(
  service: TestService,
  paths: string,
  body: string,
  token?: string,
): Promise<{ status: number; answer: unknown }> {
  const res = await send(
    `${service.url}/api/trpc/${paths}?batch=1`,
    'POST',
    { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body,
  );
  const answer = JSON.parse(res.text) as WireItem[] | { error: string };
  return { status: res.status, answer: Array.isArray(answer) ? answer.map(summary) : answer };
}

/** A batch body of the given inputs, each in superjson's form without references. */
const batchBody = (...inputs: unknown[]): string =>
  JSON.stringify(Object.fromEntries(inputs.map((json, i) => [i, { json }])));

const BODY_TOO_LARGE = { error: 'The request body is too large.' };
const NINE_MIB = 'la '.repeat(3 * 1024 * 1024);

/**
 * An object at `at` that names one leaf from many places, expanding to fanOut^levels copies of it, with the
 * superjson references that do it.
 */
function expanding(
  at: string,
  levels: number,
  fanOut: number,
): { nodes: Record<string, unknown>; refs: Record<string, string[]> } {
  const nodes: Record<string, unknown> = { n0: { beat: 'x'.repeat(40) } };
  const refs: Record<string, string[]> = {};
  for (let level = 1; level <= levels; level++) {
    const slots = Array.from({ length: fanOut }, (_, i) => `s${i}`);
    nodes[`n${level}`] = Object.fromEntries(slots.map((s) => [s, null]));
    refs[`${at}.n${level - 1}`] = slots.map((s) => `${at}.n${level}.${s}`);
  }
  return { nodes, refs };
}

/** A create whose metronome block names one object from many places, expanding to `copies` copies of a leaf. */
function expandingCreate(id: string, levels: number, fanOut: number): unknown {
  const { nodes, refs } = expanding('metronomeSettings', levels, fanOut);
  return {
    json: { id, title: 'Expanding', lyrics: '', metronomeSettings: nodes },
    meta: { referentialEqualities: refs },
  };
}

const TOO_LARGE_EXPANDED = 'Too large once its references are expanded (at most 8 MiB).';

/** Every stored row of the attacker's account that a later read answers. */
const accountReads = async (service: TestService, attacker: TestUser): Promise<unknown> => {
  const client = service.client({ token: attacker.token });
  const [songs, profile, changes, exported] = await Promise.all([
    client.song.list.query(),
    client.user.getProfile.query(),
    client.song.listChangedSince.query({ cursor: null }),
    client.user.exportMyData.query(),
  ]);
  return {
    metronome: songs.map((s) => s.metronomeSettings),
    preferences: profile.preferences,
    pulled: changes.changed.map((s) => s.metronomeSettings),
    exported: (exported.songs as unknown[]).length,
  };
};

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
    name: 'a preferences update whose Map has a number key, beside references expanding to 13 MB',
    attack: async (service, attacker) => {
      const { nodes, refs } = expanding('editor', 18, 2);
      const answer = await wire(
        service,
        ['user.updatePreferences'],
        [
          {
            json: { general: { m: [[1, 'one']] }, editor: nodes },
            meta: { values: { 'general.m': ['map'] }, referentialEqualities: refs },
          },
        ],
        attacker.token,
      );
      const profile = await service.client({ token: attacker.token }).user.getProfile.query();
      return { status: answer.status, answers: answer.answers, preferences: profile.preferences };
    },
    expected: {
      status: 400,
      answers: [{ code: 'BAD_REQUEST', message: `editor: ${TOO_LARGE_EXPANDED}` }],
      preferences: null,
    },
  },
  {
    name: 'an import of 40 entries sharing one song of a million characters, with a Map of a number key',
    attack: async (service, attacker) => {
      const entries = Array.from({ length: 40 }, (_, i) => ({
        position: i,
        song:
          i === 0
            ? { title: 'Shared', lyrics: 'la '.repeat(333_333), metronomeSettings: { m: [[1, 'one']] } }
            : null,
      }));
      const answer = await wire(
        service,
        ['project.importBundle'],
        [
          {
            json: { project: { name: 'Shared', type: 'album' }, entries },
            meta: {
              values: { 'entries.0.song.metronomeSettings.m': ['map'] },
              referentialEqualities: {
                'entries.0.song': entries.slice(1).map((_, i) => `entries.${i + 1}.song`),
              },
            },
          },
        ],
        attacker.token,
      );
      const client = service.client({ token: attacker.token });
      return {
        answers: answer.answers,
        songs: (await client.song.list.query()).length,
        projects: (await client.project.list.query()).length,
      };
    },
    expected: {
      answers: [{ code: 'BAD_REQUEST', message: `entries: ${TOO_LARGE_EXPANDED}` }],
      songs: 0,
      projects: 0,
    },
  },
  {
    name: 'keys named constructor and prototype in a metronome block and in preferences',
    attack: async (service, attacker) => {
      const sent = await Promise.all(
        [
          [
            'song.create',
            { id: 'song_ctor', title: 'C', lyrics: '', metronomeSettings: { constructor: { a: 1 } } },
          ],
          ['user.patchPreferences', { general: { prototype: { polluted: true } } }],
          ['user.updatePreferences', { editor: { nested: [{ constructor: 1 }] } }],
        ].map(async ([path, json]) => {
          // Sent by hand: the client's superjson refuses to write such keys.
          const text = JSON.stringify({ 0: { json } });
          const res = await fetch(`${service.url}/api/trpc/${path as string}?batch=1`, {
            method: 'POST',
            headers: { 'content-type': 'application/json', authorization: `Bearer ${attacker.token}` },
            body: text,
          });
          return summary(((await res.json()) as WireItem[])[0] as WireItem);
        }),
      );
      return { sent, reads: await accountReads(service, attacker) };
    },
    expected: {
      sent: [
        {
          code: 'BAD_REQUEST',
          message: 'metronomeSettings.constructor: A key may not be named "constructor".',
        },
        { code: 'BAD_REQUEST', message: 'general.prototype: A key may not be named "prototype".' },
        {
          code: 'BAD_REQUEST',
          message: 'editor.nested.0.constructor: A key may not be named "constructor".',
        },
      ],
      reads: { metronome: [], preferences: null, pulled: [], exported: 0 },
    },
  },
  {
    name: 'keys named constructor and prototype stored by an older service, read back',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_old_ctor', title: 'Old', lyrics: '' });
      const db = new Database(service.databasePath);
      db.prepare("UPDATE songs SET metronome_settings = ? WHERE id = 'song_old_ctor'").run(
        '{"bpm":90,"constructor":{"a":1}}',
      );
      db.prepare('INSERT OR REPLACE INTO preferences (user_id, document, updated_at) VALUES (?, ?, ?)').run(
        attacker.id,
        '{"general":{"trashEnabled":true,"prototype":{"x":1}},"constructor":{}}',
        Date.now(),
      );
      db.close();
      return accountReads(service, attacker);
    },
    expected: {
      metronome: [{ bpm: 90 }],
      preferences: { general: { trashEnabled: true } },
      pulled: [{ bpm: 90 }],
      exported: 1,
    },
  },
  {
    name: 'a classification of 150,000 numbers, then an import of 600 entries all wrong',
    attack: async (service, attacker) => {
      const ids = Array.from({ length: 150_000 }, (_, i) => i);
      const classify = await wire(
        service,
        ['sync.classifyIds'],
        [{ json: { entityType: 'song', ids } }],
        attacker.token,
      );
      const entries = Array.from({ length: 600 }, () => ({ position: -1, song: { title: '' } }));
      const imported = await wire(
        service,
        ['project.importBundle'],
        [{ json: { project: { name: 'Wrong', type: 'album' }, entries } }],
        attacker.token,
      );
      const wrongItems = await wire(
        service,
        ['project.importBundle'],
        [{ json: { project: { name: 'Wrong', type: 'album' }, entries: entries.slice(0, 3) } }],
        attacker.token,
      );
      return [classify, imported, wrongItems].map((answer) => answer.answers);
    },
    expected: [
      [{ code: 'BAD_REQUEST', message: 'ids: Array must contain at most 500 element(s)' }],
      [{ code: 'BAD_REQUEST', message: 'entries: Array must contain at most 500 element(s)' }],
      [{ code: 'BAD_REQUEST', message: 'entries.0.position: Number must be greater than or equal to 0' }],
    ],
  },
  {
    name: 'bodies above 8 MiB: signed out, in a batch beside the import, and an import alone',
    attack: async (service, attacker) => {
      const login = { email: attacker.email, password: attacker.password };
      const bundle = (lyrics: string) => ({
        project: { name: 'Big', type: 'album' },
        entries: Array.from({ length: 10 }, (_, i) => ({
          position: i,
          song: { title: `Song ${i}`, lyrics: lyrics.slice(i * 900_000, (i + 1) * 900_000) },
        })),
      });
      const signedOutBatch = await post(
        service,
        'auth.login,project.importBundle',
        batchBody(login, bundle(NINE_MIB)),
      );
      const signedOutImport = await post(service, 'project.importBundle', batchBody(bundle(NINE_MIB)));
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_body', title: 'Body', lyrics: '' });
      const besideImport = await post(
        service,
        'song.update,project.importBundle',
        batchBody({ id: 'song_body', data: { lyrics: NINE_MIB } }, bundle('')),
        attacker.token,
      );
      const alone = await post(service, 'project.importBundle', batchBody(bundle(NINE_MIB)), attacker.token);
      return {
        signedOutBatch,
        signedOutImport,
        besideImport,
        alone: alone.status,
        songs: (await client.song.list.query()).map((song) => song.lyrics.length),
      };
    },
    expected: {
      signedOutBatch: { status: 413, answer: BODY_TOO_LARGE },
      signedOutImport: { status: 413, answer: BODY_TOO_LARGE },
      besideImport: { status: 413, answer: BODY_TOO_LARGE },
      alone: 200,
      songs: [0, ...Array<number>(10).fill(900_000)],
    },
  },
  {
    name: 'a body of 2.7 million empty arrays, and one nested 100,000 levels deep',
    attack: async (service, attacker) => {
      const flat = `{"0":{"json":{"entityType":"song","ids":[${'[],'.repeat(2_700_000)}[]]}}}`;
      const deep = `{"0":{"json":{"entityType":"song","ids":${'['.repeat(100_000)}${']'.repeat(100_000)}}}}`;
      return {
        flat: await post(service, 'sync.classifyIds', flat, attacker.token),
        deep: await post(service, 'sync.classifyIds', deep, attacker.token),
        query: (
          await fetch(
            `${service.url}/api/trpc/song.list?batch=1&input=${encodeURIComponent(`{"0":{"json":${'['.repeat(70)}${']'.repeat(70)}}}`)}`,
            { headers: { authorization: `Bearer ${attacker.token}` } },
          )
        ).status,
      };
    },
    expected: {
      flat: { status: 413, answer: { error: 'The request holds too many values (at most 250,000).' } },
      deep: { status: 413, answer: { error: 'The request is nested too deeply (at most 64 levels).' } },
      query: 413,
    },
  },
  {
    name: 'bodies refused before they are whole: 300,000 values sent of a longer body, 9 MiB announced',
    attack: async (service, attacker) => {
      const url = `${service.url}/api/trpc/sync.classifyIds?batch=1`;
      const headers = { 'content-type': 'application/json', authorization: `Bearer ${attacker.token}` };
      return {
        values: await sendPart(
          url,
          { ...headers, 'transfer-encoding': 'chunked' },
          `{"0":{"json":{"entityType":"song","ids":[${'1,'.repeat(300_000)}`,
        ),
        announced: await sendPart(url, { ...headers, 'content-length': String(9 * 1024 * 1024) }, '{"0":'),
      };
    },
    expected: {
      values: { status: 413, answer: { error: 'The request holds too many values (at most 250,000).' } },
      announced: { status: 413, answer: BODY_TOO_LARGE },
    },
  },
  {
    name: '1,100 restores of one version, the first version pinned in a project',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_restored', title: 'Restored', lyrics: 'first words' });
      await client.song.update.mutate({
        id: 'song_restored',
        data: { lyrics: 'second words, far enough from the first to be kept' },
        versionPreferences: { minSecondsBetweenVersions: 0, minCharDiffForVersion: 0 },
      });
      const project = await client.project.create.mutate({
        name: 'Pins',
        type: 'album',
        cover: { gradientFrom: '#000000', gradientTo: '#ffffff', angle: 0, glyph: 'P' },
      });
      await client.project.addSong.mutate({ projectId: project.id, songId: 'song_restored' });
      const [first] = service.rows<{ id: number }>(
        "SELECT id FROM song_versions WHERE song_id = 'song_restored' AND version_number = 1",
      );
      await client.project.setPinnedVersion.mutate({
        projectId: project.id,
        songId: 'song_restored',
        versionId: String(first?.id),
      });
      for (let round = 0; round < 22; round++) {
        const calls = Array<string>(50).fill('song.restoreVersion');
        await wire(
          service,
          calls,
          calls.map(() => ({ json: { songId: 'song_restored', versionNumber: 2 } })),
          attacker.token,
        );
      }
      const [kept] = service.rows<{ n: number; pinned: number }>(
        `SELECT COUNT(*) AS n, SUM(id = ${first?.id}) AS pinned FROM song_versions WHERE song_id = 'song_restored'`,
      );
      return kept;
    },
    expected: { n: 1000, pinned: 1 },
  },
  {
    name: 'an export of an account holding 70 versions of a million characters',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      await client.song.create.mutate({ id: 'song_export', title: 'Long', lyrics: 'short' });
      const db = new Database(service.databasePath);
      const insert = db.prepare(
        `INSERT INTO song_versions (song_id, reason, title, lyrics, content_updated_at, saved_at, version_number)
           VALUES ('song_export', 'edit', 'Long', ?, 0, 0, ?)`,
      );
      const lyrics = 'la '.repeat(333_334);
      db.transaction(() => {
        for (let i = 0; i < 70; i++) insert.run(lyrics, i + 2);
      })();
      db.close();
      const answer = await wire(service, ['user.exportMyData'], null, attacker.token);
      return { status: answer.status, answers: answer.answers };
    },
    expected: { status: 413, answers: [{ code: 'PAYLOAD_TOO_LARGE', message: EXPORT_TOO_LARGE }] },
  },
  {
    name: 'fifty exports of one account in one batch',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      for (let i = 0; i < 20; i++) {
        const id = `song_exported_${i}`;
        await client.song.create.mutate({ id, title: id, lyrics: 'words '.repeat(500) });
      }
      const answer = await wire(service, Array<string>(50).fill('user.exportMyData'), null, attacker.token);
      const refused = answer.answers.filter((a) => a !== 'ok');
      return {
        status: answer.status,
        exported: answer.data.map((d) => (d as { songs: unknown[] }).songs.length),
        refused: { count: refused.length, kinds: [...new Set(refused.map((a) => JSON.stringify(a)))] },
      };
    },
    expected: {
      status: 207,
      exported: [20],
      refused: {
        count: 49,
        kinds: [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: EXPORT_UNDER_WAY })],
      },
    },
  },
  {
    name: 'line ends of 700 words that all rhyme',
    attack: async (service, attacker) => {
      const { dictionary } = await import('cmu-pronouncing-dictionary');
      const words = Object.entries(dictionary)
        .filter(([word, sounds]) => /^[a-z]+$/.test(word) && sounds.endsWith('EY1 SH AH0 N'))
        .slice(0, 700)
        .map(([word]) => word);
      const input = encodeURIComponent(JSON.stringify({ 0: { json: { words } } }));
      const res = await send(
        `${service.url}/api/trpc/rhyme.analyzeLineEndRhymes?batch=1&input=${input}`,
        'GET',
        {
          authorization: `Bearer ${attacker.token}`,
        },
      );
      const text = res.text;
      const [item] = JSON.parse(text) as [{ result: { data: never } }];
      const answer = superjson.deserialize<Record<string, { words: string[] }>>(item.result.data);
      return {
        status: res.status,
        words: words.length,
        marked: Object.keys(answer).length,
        grouped: words.every((word) => answer[word]?.words.length === 700),
        // Each group's words are written once, not once for each of its words.
        bytesPerWord: text.length / words.length < 300,
      };
    },
    expected: { status: 200, words: 700, marked: 700, grouped: true, bytesPerWord: true },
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
  {
    name: "an AI endpoint's answer that never ends, then 31 chats in a minute",
    attack: async () => {
      const endpoint = await startStreamingEndpoint();
      const withAi = await startTestService({
        ai: { baseUrl: endpoint.baseUrl, model: 'm', timeoutMs: 5_000 },
      });
      try {
        const user = await withAi.createUser();
        const chat = (content: string) =>
          wire(withAi, ['ai.chat'], [{ json: { messages: [{ role: 'user', content }] } }], user.token);
        const streamed = await chat('stream');
        const chats = await Promise.all(Array.from({ length: 30 }, () => chat('a line')));
        return {
          streamed: streamed.answers,
          // The rest of the body is never read: what was written is the cap and what the sockets held.
          cut: endpoint.written() < 32 * 1024 * 1024,
          chats: count(chats.map((c) => c.answers[0] as Answer)),
        };
      } finally {
        await withAi.stop();
        endpoint.stop();
      }
    },
    expected: {
      streamed: [{ code: 'BAD_GATEWAY', message: AI_UNUSABLE }],
      cut: true,
      chats: {
        [JSON.stringify('ok')]: 29,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_AI_CALLS })]: 1,
      },
    },
  },
  {
    name: 'two batches of 50 account deletions with a wrong password, then a sign-in',
    attack: async (service, attacker) => {
      const calls = Array<string>(50).fill('user.deleteMyAccount');
      const answers: Answer[] = [];
      for (let round = 0; round < 2; round++) {
        const answer = await wire(
          service,
          calls,
          calls.map((_, i) => ({ json: { password: `guess ${round} ${i}`, confirm: true } })),
          attacker.token,
        );
        answers.push(...answer.answers);
      }
      const login = await wire(
        service,
        ['auth.login'],
        [{ json: { email: attacker.email, password: attacker.password } }],
      );
      return { answers: count(answers), login: login.answers };
    },
    expected: {
      answers: {
        [JSON.stringify({ code: 'FORBIDDEN', message: 'Incorrect password.' })]: 10,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS })]: 90,
      },
      login: [{ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS }],
    },
  },
  // Before the row that fills the waiting sign-ins.
  {
    name: '200 wrong browser sign-in codes from 20 addresses while a sign-in waits',
    attack: async (service, attacker) => {
      const waiting = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
      const fields = { email: attacker.email, password: attacker.password };
      const statuses: number[] = [];
      for (let address = 1; address <= 20; address++)
        for (let i = 0; i < 10; i++) {
          const guess = String(300_000 + address * 10 + i);
          if (guess === waiting.userCode) continue;
          statuses.push(
            await postFormFrom(`127.0.4.${address}`, `${service.url}/auth/desktop?provider=google`, {
              ...fields,
              code: guess,
            }),
          );
        }
      const own = await postFormFrom('127.0.4.100', waiting.oauthUrl, { ...fields, code: waiting.userCode });
      const poll = await service.client().auth.pollDesktopOAuth.query({ nonce: waiting.nonce });
      return { refused: statuses.every((status) => status === 400), own, ready: poll.ready };
    },
    expected: { refused: true, own: 200, ready: true },
  },
  {
    name: '12 registrations and 25 browser sign-in starts from one address, 1,001 sign-ins from many',
    attack: async (service) => {
      const registrations = [];
      for (let i = 0; i < 12; i++)
        registrations.push(
          await postFormFrom('127.0.0.3', `${service.url}/auth/register`, {
            email: `many${i}-${process.pid}@example.com`,
            password: 'correct horse battery',
            confirm: 'correct horse battery',
          }),
        );
      const starts: Answer[] = [];
      for (let i = 0; i < 25; i++)
        starts.push(
          await callFrom('127.0.0.4', service.url, 'auth.initDesktopOAuth', { provider: 'google' }),
        );
      // 20 more addresses start 20 each: with the 20 above, a thousand wait.
      for (let address = 1; address <= 49; address++)
        for (let i = 0; i < 20; i++)
          await callFrom(`127.0.1.${address}`, service.url, 'auth.initDesktopOAuth', { provider: 'google' });
      const another = await callFrom('127.0.2.1', service.url, 'auth.initDesktopOAuth', {
        provider: 'google',
      });
      return {
        registrations: count(registrations),
        starts: count(starts),
        another,
      };
    },
    expected: {
      registrations: { 200: 10, 429: 2 },
      starts: {
        [JSON.stringify('ok')]: 20,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_SIGN_IN_STARTS })]: 5,
      },
      another: { code: 'TOO_MANY_REQUESTS', message: TOO_MANY_SIGN_IN_STARTS },
    },
  },
  {
    name: 'signed-out calls with superjson annotations: references into a Map of 40,000 rows, a GET, a long bigint',
    attack: async (service) => {
      const rows = Array.from({ length: 40_000 }, (_, i) => [`k${i}`, { v: i }]);
      const intoMap = {
        json: { email: 'nobody@example.com', password: 'x', m: rows },
        meta: {
          values: { m: ['map'] },
          referentialEqualities: { 'm.0.1': Array.from({ length: 90_000 }, (_, i) => `m.${i % 40_000}.1`) },
        },
      };
      const longBigint = {
        json: { email: 'nobody@example.com', password: '9'.repeat(2_000_000) },
        meta: { values: { password: ['bigint'] } },
      };
      const poll = encodeURIComponent(
        JSON.stringify({ 0: { json: { nonce: 'n' }, meta: { values: { extra: ['undefined'] } } } }),
      );
      const get = await fetch(`${service.url}/api/trpc/auth.pollDesktopOAuth?batch=1&input=${poll}`);
      return {
        map: (await post(service, 'auth.login', JSON.stringify({ 0: intoMap }))).answer,
        bigint: (await post(service, 'auth.login', JSON.stringify({ 0: longBigint }))).answer,
        get: ((await get.json()) as WireItem[]).map(summary),
      };
    },
    expected: {
      map: [{ code: 'BAD_REQUEST', message: 'The request could not be read.' }],
      bigint: [{ code: 'BAD_REQUEST', message: 'The request could not be read.' }],
      get: [{ code: 'BAD_REQUEST', message: 'The request could not be read.' }],
    },
  },
  {
    name: 'signed-in calls: references into a Map and a Set, a key replaced, a bigint of a million digits',
    attack: async (service, attacker) => {
      const rows = Array.from({ length: 40_000 }, (_, i) => [`k${i}`, { v: i }]);
      const refs = (target: (i: number) => string) =>
        Array.from({ length: 90_000 }, (_, i) => target(i % 40_000));
      const create = async (metronomeSettings: unknown, meta: unknown) =>
        (
          await wire(
            service,
            ['song.create'],
            [{ json: { id: 'song_refs', title: 'Refs', lyrics: '', metronomeSettings }, meta }],
            attacker.token,
          )
        ).answers;
      return {
        values: await create(
          { m: rows, shared: { v: 0 } },
          {
            values: { 'metronomeSettings.m': ['map'] },
            referentialEqualities: { 'metronomeSettings.shared': refs((i) => `metronomeSettings.m.${i}.1`) },
          },
        ),
        keys: await create(
          { m: rows, shared: { v: 0 } },
          {
            values: { 'metronomeSettings.m': ['map'] },
            referentialEqualities: { 'metronomeSettings.shared': refs((i) => `metronomeSettings.m.${i}.0`) },
          },
        ),
        set: await create(
          { s: rows.map(([, v]) => v), shared: { v: 0 } },
          {
            values: { 'metronomeSettings.s': ['set'] },
            referentialEqualities: { 'metronomeSettings.shared': refs((i) => `metronomeSettings.s.${i}`) },
          },
        ),
        bigint: await create({ n: '7'.repeat(1_000_000) }, { values: { 'metronomeSettings.n': ['bigint'] } }),
        stored: (await service.client({ token: attacker.token }).song.list.query()).length,
      };
    },
    expected: {
      values: [
        {
          code: 'BAD_REQUEST',
          message: 'metronomeSettings.m.0.1: A reference may not point into a Map or a Set.',
        },
      ],
      keys: [
        {
          code: 'BAD_REQUEST',
          message: 'metronomeSettings.m.0.0: A reference may not point into a Map or a Set.',
        },
      ],
      set: [
        {
          code: 'BAD_REQUEST',
          message: 'metronomeSettings.s.0: A reference may not point into a Map or a Set.',
        },
      ],
      bigint: [
        { code: 'BAD_REQUEST', message: 'metronomeSettings.n: A whole number may have at most 30 digits.' },
      ],
      stored: 0,
    },
  },
  {
    name: 'references nesting a metronome block 3,000 levels deep',
    attack: async (service, attacker) => {
      const levels = 3_000;
      const nodes = Object.fromEntries(Array.from({ length: levels }, (_, i) => [`n${i}`, { next: null }]));
      const referentialEqualities = Object.fromEntries(
        Array.from({ length: levels - 1 }, (_, i) => [
          `metronomeSettings.n${i + 1}`,
          [`metronomeSettings.n${i}.next`],
        ]),
      );
      const answer = await wire(
        service,
        ['song.create'],
        [
          {
            json: { id: 'song_chain', title: 'Chain', lyrics: '', metronomeSettings: nodes },
            meta: { referentialEqualities },
          },
        ],
        attacker.token,
      );
      return { status: answer.status, answers: answer.answers };
    },
    expected: {
      status: 400,
      answers: [{ code: 'BAD_REQUEST', message: 'The request is nested too deeply (at most 64 levels).' }],
    },
  },
  {
    name: 'a key __proto__ in a metronome block and in preferences; NaN, Infinity and -0 in preferences',
    attack: async (service, attacker) => {
      const raw = async (path: string, input: unknown) =>
        (await post(service, path, JSON.stringify({ 0: input }), attacker.token)).answer;
      return {
        proto: [
          await raw('song.create', {
            json: {
              id: 'song_proto',
              title: 'P',
              lyrics: '',
              metronomeSettings: JSON.parse('{"__proto__":{"bpm":1}}'),
            },
          }),
          await raw('user.patchPreferences', {
            json: JSON.parse('{"general":{"__proto__":{"polluted":true}}}'),
          }),
        ],
        numbers: [
          await raw('user.patchPreferences', {
            json: { editor: { fontSize: 'NaN' } },
            meta: { values: { 'editor.fontSize': ['number'] } },
          }),
          await raw('user.patchPreferences', {
            json: { editor: { fontSize: 'Infinity' } },
            meta: { values: { 'editor.fontSize': ['number'] } },
          }),
          await raw('user.patchPreferences', {
            json: { editor: { lineHeight: '-0' } },
            meta: { values: { 'editor.lineHeight': ['number'] } },
          }),
        ],
        reads: await accountReads(service, attacker),
      };
    },
    expected: {
      proto: [
        [
          {
            code: 'BAD_REQUEST',
            message: 'metronomeSettings.__proto__: A key may not be named "__proto__".',
          },
        ],
        [{ code: 'BAD_REQUEST', message: 'general.__proto__: A key may not be named "__proto__".' }],
      ],
      numbers: [
        [{ code: 'BAD_REQUEST', message: 'editor.fontSize: A number must be finite.' }],
        [{ code: 'BAD_REQUEST', message: 'editor.fontSize: A number must be finite.' }],
        ['ok'],
      ],
      reads: { metronome: [], preferences: { editor: { lineHeight: 0 } }, pulled: [], exported: 0 },
    },
  },
  {
    name: "an account's 150 saves while another account pulls from its cursor",
    attack: async (service, attacker) => {
      const watcher = await service.createUser();
      const watching = service.client({ token: watcher.token });
      const cursor = (await watching.song.listChangedSince.query({ cursor: null })).nextCursor;
      const client = service.client({ token: attacker.token });
      for (const id of songs(50)) await client.song.create.mutate({ id, title: id, lyrics: '' });
      for (const id of songs(50)) {
        await client.song.update.mutate({ id, data: { title: id, lyrics: 'x' }, versionPreferences: null });
        await client.song.delete.mutate({ id });
      }
      return await watching.song.listChangedSince.query({ cursor });
    },
    // The answer says nothing of the other account: not even how many writes it made.
    expected: { changed: [], tombstoned: [], nextCursor: 'v1.0' },
  },
  {
    name: '50 sign-ins with unknown e-mails from one address, 10 wrong passwords from another, then the real one',
    attack: async (service, attacker) => {
      const login = (address: string, email: string, password: string) =>
        callFrom(address, service.url, 'auth.login', { email, password });
      const unknown: Answer[] = [];
      for (let i = 0; i < 51; i++) unknown.push(await login('127.0.3.1', `nobody${i}@example.com`, 'guess'));
      const wrong: Answer[] = [];
      for (let i = 0; i < 11; i++) wrong.push(await login('127.0.3.2', attacker.email, `guess ${i}`));
      const real = await login('127.0.3.1', attacker.email, attacker.password);
      const elsewhere = await login('127.0.3.3', attacker.email, attacker.password);
      return { unknown: count(unknown), wrong: count(wrong), real, elsewhere };
    },
    expected: {
      unknown: {
        [JSON.stringify({ code: 'UNAUTHORIZED', message: INCORRECT_LOGIN })]: 50,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS })]: 1,
      },
      wrong: {
        [JSON.stringify({ code: 'UNAUTHORIZED', message: INCORRECT_LOGIN })]: 10,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS })]: 1,
      },
      real: 'ok',
      elsewhere: 'ok',
    },
  },
  {
    name: '200 sign-ins with unknown e-mails from 20 addresses at once, a real sign-in from another meanwhile',
    attack: async (service, attacker) => {
      let answered = 0;
      const flood: Promise<Answer>[] = [];
      for (let address = 1; address <= 20; address++)
        for (let i = 0; i < 10; i++)
          flood.push(
            callFrom(`127.0.5.${address}`, service.url, 'auth.login', {
              email: `flood${address}-${i}@example.com`,
              password: 'guess',
            }).then((answer) => {
              answered++;
              return answer;
            }),
          );
      // Sent once the flood is being hashed: its first answer is in.
      await Promise.race(flood);
      const real = await callFrom('127.0.5.100', service.url, 'auth.login', {
        email: attacker.email,
        password: attacker.password,
      });
      // Hashes taken first come, first served would answer it behind nearly all of the flood.
      const beforeHalf = answered < flood.length / 2;
      return { real, beforeHalf, flood: count(await Promise.all(flood)) };
    },
    expected: {
      real: 'ok',
      beforeHalf: true,
      flood: { [JSON.stringify({ code: 'UNAUTHORIZED', message: INCORRECT_LOGIN })]: 200 },
    },
  },
  {
    name: 'four batches of 50 feedback posts from one account',
    attack: async (service, attacker) => {
      const calls = Array<string>(50).fill('feedback.submit');
      const input = {
        json: {
          category: 'bug',
          message: 'x'.repeat(5000),
          diagnostics: { platform: 'desktop', appVersion: '1' },
        },
      };
      const answers: Answer[] = [];
      for (let round = 0; round < 4; round++)
        answers.push(
          ...(
            await wire(
              service,
              calls,
              calls.map(() => input),
              attacker.token,
            )
          ).answers,
        );
      const db = new Database(service.databasePath, { readonly: true });
      try {
        const stored = db.prepare('SELECT COUNT(*) AS n FROM feedback WHERE user_id = ?').get(attacker.id);
        return { answers: count(answers), stored };
      } finally {
        db.close();
      }
    },
    expected: {
      answers: {
        [JSON.stringify('ok')]: 30,
        [JSON.stringify({ code: 'TOO_MANY_REQUESTS', message: TOO_MUCH_FEEDBACK })]: 170,
      },
      stored: { n: 30 },
    },
  },
  {
    name: '200 saves of one 50 KB song, each with its own change id',
    attack: async (service, attacker) => {
      const client = service.client({ token: attacker.token });
      const lyrics = 'la '.repeat(17_000);
      await client.song.create.mutate({ id: 'song_saved_often', title: 'Often', lyrics });
      for (let i = 0; i < 200; i++)
        await client.song.update.mutate({
          id: 'song_saved_often',
          changeId: `often_${i}`,
          data: { title: 'Often', lyrics: `${lyrics}${i}` },
        });
      const db = new Database(service.databasePath, { readonly: true });
      try {
        const { chars } = db
          .prepare('SELECT SUM(LENGTH(answer)) AS chars FROM applied_changes WHERE user_id = ?')
          .get(attacker.id) as { chars: number };
        // The latest answer whole, each other one a few hundred characters.
        return chars < lyrics.length * 2 + 200 * 400;
      } finally {
        db.close();
      }
    },
    expected: true,
  },
];

/**
 * Longest a /healthz may take while an attack runs: far above any busy machine's answer, far below the stalls of
 * seconds that one unbounded request caused.
 */
const HEALTH_BOUND_MS = 20_000;
/** Growth of this process's resident size (the service runs in it) that no row may cause. */
const RSS_GROWTH_BOUND = 1024 * 1024 * 1024;

/** A tRPC POST of one call from a chosen loopback address; answers the call's summary. */
function callFrom(localAddress: string, url: string, path: string, json: unknown): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const req = request(
      `${url}/api/trpc/${path}?batch=1`,
      { method: 'POST', localAddress, agent: false, headers: { 'content-type': 'application/json' } },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        res.on('end', () =>
          resolve(summary((JSON.parse(Buffer.concat(chunks).toString()) as WireItem[])[0] as WireItem)),
        );
      },
    );
    req.on('error', reject);
    req.end(JSON.stringify({ 0: { json } }));
  });
}

/**
 * A chat-completions endpoint that answers a chat naming "stream" with a body that never ends, and any other with
 * a short completion; it counts the bytes it wrote.
 */
async function startStreamingEndpoint(): Promise<{
  baseUrl: string;
  written: () => number;
  stop: () => void;
}> {
  let written = 0;
  const chunk = Buffer.alloc(64 * 1024, 'x');
  const server = createServer((req, res) => {
    const body: Buffer[] = [];
    req.on('data', (part: Buffer) => body.push(part));
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/json' });
      if (!Buffer.concat(body).toString().includes('stream')) {
        res.end(JSON.stringify({ choices: [{ message: { content: 'A line' } }] }));
        return;
      }
      const pump = () => {
        while (!res.destroyed && res.write(chunk)) written += chunk.length;
        if (!res.destroyed) res.once('drain', pump);
      };
      pump();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    baseUrl: `http://127.0.0.1:${port}/v1`,
    written: () => written,
    stop: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

/** One /healthz on a connection of its own (a kept-alive one may be closed under it), bounded in time. */
function healthz(url: string): Promise<number | string> {
  return new Promise((resolve) => {
    const req = get(`${url}/healthz`, { agent: false, timeout: HEALTH_BOUND_MS }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode ?? 0));
    });
    req.on('timeout', () => req.destroy(new Error(`no answer within ${HEALTH_BOUND_MS} ms`)));
    req.on('error', (error) => resolve(String(error)));
  });
}

function count(answers: readonly (Answer | number)[]): Record<string, number> {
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
    // The word data is read at its first use, which holds the service for a while: not a row's doing.
    await client.rhyme.getStressPatterns.query({ words: ['heart'] });
  });
  afterAll(() => service.stop());

  // Some rows make the service do real work (fifty lists of a large account): room for a loaded machine. While a
  // row runs, /healthz is asked again and again; a service held up for seconds by one request fails the row.
  test.each(rows)(
    '$name',
    async ({ attack, expected }) => {
      const before = bystanderRows();
      const attacker = await service.createUser();
      const startRss = process.memoryUsage().rss;
      let done = false;
      let slowest = 0;
      let peakRss = startRss;
      const health = (async () => {
        const statuses = new Set<number | string>();
        do {
          const started = performance.now();
          statuses.add(await healthz(service.url));
          slowest = Math.max(slowest, performance.now() - started);
          peakRss = Math.max(peakRss, process.memoryUsage().rss);
        } while (!done);
        return [...statuses];
      })();
      try {
        expect(await attack(service, attacker)).toEqual(expected);
      } finally {
        done = true;
      }
      const statuses = await health;
      console.log(`slowest /healthz ${Math.round(slowest)} ms of ${HEALTH_BOUND_MS} ms`);
      expect(statuses).toEqual([200]);
      expect(slowest).toBeLessThan(HEALTH_BOUND_MS);
      expect(peakRss - startRss).toBeLessThan(RSS_GROWTH_BOUND);
      expect(bystanderRows()).toBe(before);
    },
    60_000,
  );
});
