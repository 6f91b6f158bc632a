import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import Database from 'better-sqlite3';
import { expect, test } from 'vitest';

import { MIGRATIONS } from './migrations.js';
import { openDatabase } from './open.js';
import { NAME_TAKEN } from './projects.js';

test('a database from before project types keeps its projects and numbers its versions in the order saved', () => {
  const db = new Database(':memory:');
  const projectsStep = MIGRATIONS.findIndex((sql) => sql.includes('ALTER TABLE projects ADD COLUMN type'));
  expect(projectsStep).toBeGreaterThan(0);
  for (const sql of MIGRATIONS.slice(0, projectsStep)) db.exec(sql);
  db.exec(`
    INSERT INTO users (id, email, created_at) VALUES ('u1', 'a@example.com', 0);
    INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq) VALUES
      ('s1', 'u1', 'Song', 'now', 0, 0, 1), ('s2', 'u1', 'Other', '', 0, 0, 2);
    INSERT INTO song_versions (id, song_id, reason, title, lyrics, content_updated_at, saved_at) VALUES
      (7, 's1', 'edit', 'Song', 'second', 0, 200), (3, 's1', 'edit', 'Song', 'first', 0, 100),
      (9, 's2', 'conflict', 'Other', 'theirs', 0, 150);
    INSERT INTO projects (id, user_id, name, cover, created_at, updated_at) VALUES ('p1', 'u1', 'Old', '{}', 0, 0);
    INSERT INTO project_songs (project_id, song_id, position) VALUES ('p1', 's1', 0);
  `);
  for (const sql of MIGRATIONS.slice(projectsStep)) db.exec(sql);
  expect(db.prepare('SELECT id, song_id, version_number FROM song_versions ORDER BY id').all()).toEqual([
    { id: 3, song_id: 's1', version_number: 1 },
    { id: 7, song_id: 's1', version_number: 2 },
    { id: 9, song_id: 's2', version_number: 1 },
  ]);
  expect(db.prepare('SELECT name, type, description, target_count, status FROM projects').all()).toEqual([
    { name: 'Old', type: 'other', description: null, target_count: null, status: 'active' },
  ]);
  expect(db.prepare('SELECT song_id, pinned_version_id FROM project_songs').all()).toEqual([
    { song_id: 's1', pinned_version_id: null },
  ]);
  db.close();
});

test('a database from before: each song numbers on above every version it kept and every certificate it has', () => {
  const db = new Database(':memory:');
  const counterStep = MIGRATIONS.findIndex((sql) => sql.includes('last_version_number'));
  expect(counterStep).toBeGreaterThan(0);
  for (const sql of MIGRATIONS.slice(0, counterStep)) db.exec(sql);
  db.exec(`
    INSERT INTO users (id, email, created_at) VALUES ('u1', 'a@example.com', 0);
    INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq) VALUES
      ('kept', 'u1', 'Kept', '', 0, 0, 1), ('certified', 'u1', 'Certified', '', 0, 0, 2),
      ('none', 'u1', 'None', '', 0, 0, 3);
    INSERT INTO song_versions (song_id, reason, title, lyrics, content_updated_at, saved_at, version_number) VALUES
      ('kept', 'edit', 'Kept', 'a', 0, 1, 1), ('kept', 'edit', 'Kept', 'b', 0, 2, 2),
      ('certified', 'edit', 'Certified', 'a', 0, 1, 1);
    INSERT INTO timestamps (id, user_id, song_id, song_version_id, song_title, version_number, certificate, gen_time,
                            tsa_url, serial)
      VALUES ('t1', 'u1', 'certified', NULL, 'Certified', 4, '', 0, '', '1');
  `);
  for (const sql of MIGRATIONS.slice(counterStep)) db.exec(sql);
  expect(db.prepare('SELECT id, last_version_number FROM songs ORDER BY change_seq').all()).toEqual([
    { id: 'kept', last_version_number: 2 },
    { id: 'certified', last_version_number: 4 },
    { id: 'none', last_version_number: 0 },
  ]);
  db.close();
});

test("a database from before the providers' stand-ins held files keeps every item as a folder", () => {
  const db = new Database(':memory:');
  const filesStep = MIGRATIONS.findIndex((sql) => sql.includes('ALTER TABLE provider_items ADD COLUMN kind'));
  expect(filesStep).toBeGreaterThan(0);
  for (const sql of MIGRATIONS.slice(0, filesStep)) db.exec(sql);
  db.exec(`
    INSERT INTO provider_items (id, provider, drive, parent_id, name, created_at) VALUES
      ('f1', 'dropbox', 'client', 'root', 'Versari', 1), ('f2', 'dropbox', 'client', 'f1', 'Inner', 2);
  `);
  for (const sql of MIGRATIONS.slice(filesStep)) db.exec(sql);
  expect(
    db.prepare('SELECT id, parent_id, name, kind, content FROM provider_items ORDER BY id').all(),
  ).toEqual([
    { id: 'f1', parent_id: 'root', name: 'Versari', kind: 'folder', content: null },
    { id: 'f2', parent_id: 'f1', name: 'Inner', kind: 'folder', content: null },
  ]);
  expect(() =>
    db.exec(
      "INSERT INTO provider_items (id, provider, drive, parent_id, name, kind, created_at) VALUES ('x', 'dropbox', 'client', 'root', 'x', 'link', 3)",
    ),
  ).toThrow(/CHECK constraint/);
  db.close();
});

test('a database from before each account had its own change numbers keeps every cursor it gave out', () => {
  const db = new Database(':memory:');
  const ownStep = MIGRATIONS.findIndex((sql) => sql.includes('CREATE TABLE song_change_counters'));
  expect(ownStep).toBeGreaterThan(0);
  for (const sql of MIGRATIONS.slice(0, ownStep)) db.exec(sql);
  db.exec(`
    INSERT INTO users (id, email, created_at) VALUES ('a', 'a@example.com', 0), ('b', 'b@example.com', 0);
    INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq) VALUES
      ('s1', 'a', 'A', '', 0, 0, 1), ('s2', 'b', 'B', '', 0, 0, 2), ('s3', 'b', 'B2', '', 0, 0, 3);
    UPDATE counters SET value = 3 WHERE name = 'song_change_seq';
  `);
  for (const sql of MIGRATIONS.slice(ownStep)) db.exec(sql);
  // A's device holds the cursor 3 (the shared sequence's): A's next change must number above it.
  expect(db.prepare('SELECT user_id, value FROM song_change_counters ORDER BY user_id').all()).toEqual([
    { user_id: 'a', value: 3 },
    { user_id: 'b', value: 3 },
  ]);
  db.close();
});

test("a database from before name keys gets each project's key as the service makes it, found by the index", () => {
  const scratch = mkdtempSync(join(tmpdir(), 'versari-migrate-'));
  try {
    const path = join(scratch, 'service.sqlite');
    const db = new Database(path);
    const keyStep = MIGRATIONS.findIndex((sql) => sql.includes('ADD COLUMN name_key'));
    expect(keyStep).toBeGreaterThan(0);
    for (const sql of MIGRATIONS.slice(0, keyStep)) db.exec(sql);
    db.pragma(`user_version = ${keyStep}`);
    // Keys SQL's own lower() and trim() would get wrong: letters beyond ASCII, a no-break space.
    db.exec(`
      INSERT INTO users (id, email, created_at) VALUES ('u1', 'a@example.com', 0);
      INSERT INTO projects (id, user_id, name, cover, created_at, updated_at, deleted_at) VALUES
        ('p1', 'u1', 'ÉTÉ Songs', '{}', 0, 0, NULL), ('p2', 'u1', '\u00a0Demo\u00a0', '{}', 0, 0, 5);
    `);
    db.close();
    const migrated = openDatabase(path);
    expect(migrated.prepare('SELECT id, name_key FROM projects ORDER BY id').all()).toEqual([
      { id: 'p1', name_key: 'été songs' },
      { id: 'p2', name_key: 'demo' },
    ]);
    expect(migrated.prepare(NAME_TAKEN).get({ user: 'u1', key: 'été songs', except: '' })).toBeDefined();
    migrated.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
