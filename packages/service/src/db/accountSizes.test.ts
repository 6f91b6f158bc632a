// The export is measured by each account's stored sum: it must stay the count of its texts whatever is written.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import Database from 'better-sqlite3';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { ACCOUNT_CHARACTERS, MIGRATIONS } from './migrations.js';
import { openDatabase, type Db } from './open.js';

let scratch: string;
let db: Db;
beforeAll(() => {
  scratch = mkdtempSync(join(tmpdir(), 'versari-sizes-'));
  db = openDatabase(join(scratch, 'service.sqlite'));
  db.exec(`
    INSERT INTO users (id, email, created_at) VALUES ('a', 'a@example.com', 0), ('b', 'b@example.com', 0);
    INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq) VALUES
      ('b1', 'b', 'Hers', 'her words', 0, 0, 1);
  `);
});
afterAll(() => {
  db.close();
  rmSync(scratch, { recursive: true, force: true });
});

const stored = (user: string) =>
  (db.prepare('SELECT characters FROM account_sizes WHERE user_id = ?').get(user) as { characters: number })
    .characters;
const counted = (user: string) =>
  (db.prepare(`SELECT ${ACCOUNT_CHARACTERS} AS n`).get({ user }) as { n: number }).n;

// Each row: writes as the service makes them, in order; the sums are checked after each.
test.each([
  {
    what: 'a song with letters beyond ASCII, then edited',
    sql: `INSERT INTO songs (id, user_id, title, lyrics, metronome_settings, created_at, updated_at, change_seq)
            VALUES ('s1', 'a', 'Été', 'ça 🎸 va', '{"bpm":90}', 0, 0, 2);
          UPDATE songs SET lyrics = 'longer words now', metronome_settings = NULL WHERE id = 's1';`,
  },
  {
    what: 'versions saved and one pruned',
    sql: `INSERT INTO song_versions (song_id, reason, title, lyrics, content_updated_at, saved_at, version_number)
            VALUES ('s1', 'edit', 'Été', 'first', 0, 1, 1), ('s1', 'edit', 'Été', 'second', 0, 2, 2);
          DELETE FROM song_versions WHERE song_id = 's1' AND version_number = 1;`,
  },
  {
    what: 'a backup, a certificate, feedback and preferences, each changed',
    sql: `INSERT INTO backups (user_id, song_id, provider, base_path, snapshot, created_at)
            VALUES ('a', 's1', 'local', NULL, '{"title":"Été"}', 0);
          INSERT INTO timestamps (id, user_id, song_id, song_version_id, song_title, version_number, certificate,
                                  gen_time, tsa_url, serial)
            VALUES ('t1', 'a', 's1', NULL, 'Été', 2, '{"token":"abc"}', 0, '', '1');
          INSERT INTO feedback (id, user_id, category, message, email, diagnostics, created_at)
            VALUES ('f1', 'a', 'bug', 'it broke', NULL, '{"os":"linux"}', 0);
          INSERT INTO preferences (user_id, document, updated_at) VALUES ('a', '{}', 0)
            ON CONFLICT (user_id) DO UPDATE SET document = excluded.document;
          INSERT INTO preferences (user_id, document, updated_at) VALUES ('a', '{"theme":"dark"}', 1)
            ON CONFLICT (user_id) DO UPDATE SET document = excluded.document;
          UPDATE feedback SET message = 'it broke twice' WHERE id = 'f1';`,
  },
  {
    what: 'a song purged with its versions and backups; its certificate stays',
    sql: `DELETE FROM songs WHERE id = 's1';`,
  },
  {
    what: 'a song moved between accounts',
    sql: `UPDATE songs SET user_id = 'a' WHERE id = 'b1';`,
  },
])('$what: the stored sum is the count', ({ sql }) => {
  db.exec(sql);
  expect([stored('a'), stored('b')]).toEqual([counted('a'), counted('b')]);
  expect(stored('a')).toBeGreaterThan(0);
});

test("a database from before the sums gets each account's count", () => {
  const old = new Database(':memory:');
  const step = MIGRATIONS.findIndex((sql) => sql.includes('CREATE TABLE account_sizes'));
  expect(step).toBeGreaterThan(0);
  for (const sql of MIGRATIONS.slice(0, step)) old.exec(sql);
  old.exec(`
    INSERT INTO users (id, email, created_at) VALUES ('u1', 'a@example.com', 0), ('u2', 'b@example.com', 0);
    INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq) VALUES
      ('s1', 'u1', 'Song', 'words', 0, 0, 1);
    INSERT INTO song_versions (song_id, reason, title, lyrics, content_updated_at, saved_at, version_number)
      VALUES ('s1', 'edit', 'Song', 'old words', 0, 1, 1);
  `);
  for (const sql of MIGRATIONS.slice(step)) old.exec(sql);
  expect(old.prepare('SELECT user_id, characters FROM account_sizes ORDER BY user_id').all()).toEqual([
    { user_id: 'u1', characters: 4 + 5 + 4 + 9 },
    { user_id: 'u2', characters: 0 },
  ]);
  old.close();
});
