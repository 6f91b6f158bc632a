// Schema changes, applied in order; PRAGMA user_version counts how many a database has seen.
import type Database from 'better-sqlite3';

import { projectNameKey } from './names.js';

/**
 * The characters an account's stored texts hold, counted from the texts themselves; `@user` names the account.
 * What `account_sizes` keeps, and what the data export is measured by.
 */
export const ACCOUNT_CHARACTERS = `(
  (SELECT COALESCE(SUM(LENGTH(title) + LENGTH(lyrics) + COALESCE(LENGTH(metronome_settings), 0)), 0)
     FROM songs WHERE user_id = @user)
  + (SELECT COALESCE(SUM(LENGTH(v.title) + LENGTH(v.lyrics)), 0) FROM song_versions v
       JOIN songs s ON s.id = v.song_id WHERE s.user_id = @user)
  + (SELECT COALESCE(SUM(LENGTH(snapshot)), 0) FROM backups WHERE user_id = @user)
  + (SELECT COALESCE(SUM(LENGTH(certificate)), 0) FROM timestamps WHERE user_id = @user)
  + (SELECT COALESCE(SUM(LENGTH(message) + LENGTH(diagnostics)), 0) FROM feedback WHERE user_id = @user)
  + (SELECT COALESCE(SUM(LENGTH(document)), 0) FROM preferences WHERE user_id = @user))`;

/**
 * Triggers keeping `account_sizes` as the table's rows come, change and go. A song's versions go when the song
 * does, after it (their own trigger then finds no song), so the song's trigger takes them off before it goes.
 */
function sizeTriggers(
  table: string,
  newOwner: string,
  oldOwner: string,
  size: (row: 'NEW' | 'OLD') => string,
  columns: readonly string[],
  deleteWhen: 'BEFORE' | 'AFTER' = 'AFTER',
): string {
  const add = (owner: string, amount: string) =>
    `UPDATE account_sizes SET characters = characters + ${amount} WHERE user_id = ${owner};`;
  const versions =
    table === 'songs'
      ? ` - COALESCE((SELECT SUM(LENGTH(title) + LENGTH(lyrics)) FROM song_versions WHERE song_id = OLD.id), 0)`
      : '';
  return `
  CREATE TRIGGER ${table}_size_insert AFTER INSERT ON ${table} BEGIN
    ${add(newOwner, `(${size('NEW')})`)}
  END;
  CREATE TRIGGER ${table}_size_update AFTER UPDATE OF ${columns.join(', ')} ON ${table} BEGIN
    ${add(oldOwner, `-(${size('OLD')})`)}
    ${add(newOwner, `(${size('NEW')})`)}
  END;
  CREATE TRIGGER ${table}_size_delete ${deleteWhen} DELETE ON ${table} BEGIN
    ${add(oldOwner, `-(${size('OLD')})${versions}`)}
  END;`;
}

export const MIGRATIONS: readonly string[] = [
  `
  CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT,
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
  );
  CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash BLOB NOT NULL UNIQUE,
    signed_in_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
  );
  CREATE INDEX sessions_user ON sessions(user_id);
  CREATE TABLE desktop_sign_ins (
    nonce_hash BLOB PRIMARY KEY,
    provider TEXT NOT NULL,
    user_code TEXT NOT NULL UNIQUE,
    expires_at INTEGER NOT NULL,
    user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
    approved_at INTEGER
  );
  CREATE TABLE email_tokens (
    token_hash BLOB PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
  );
  CREATE INDEX email_tokens_user ON email_tokens(user_id, purpose, created_at);
  CREATE TABLE preferences (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    document TEXT NOT NULL,
    updated_at INTEGER NOT NULL
  );
  CREATE TABLE counters (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL
  );
  INSERT INTO counters (name, value) VALUES ('song_change_seq', 0);
  CREATE TABLE songs (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    lyrics TEXT NOT NULL,
    bpm REAL,
    key TEXT,
    genre TEXT,
    metronome_settings TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER,
    change_seq INTEGER NOT NULL
  );
  CREATE INDEX songs_user_seq ON songs(user_id, change_seq);
  CREATE TABLE song_tombstones (
    song_id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    change_seq INTEGER NOT NULL,
    purged_at INTEGER NOT NULL
  );
  CREATE INDEX song_tombstones_user_seq ON song_tombstones(user_id, change_seq);
  CREATE TABLE song_versions (
    id INTEGER PRIMARY KEY,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    reason TEXT NOT NULL CHECK (reason IN ('edit', 'conflict')),
    title TEXT NOT NULL,
    lyrics TEXT NOT NULL,
    bpm REAL,
    key TEXT,
    genre TEXT,
    metronome_settings TEXT,
    content_updated_at INTEGER NOT NULL,
    saved_at INTEGER NOT NULL
  );
  CREATE INDEX song_versions_song ON song_versions(song_id, saved_at);
  CREATE TABLE projects (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    cover TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER
  );
  CREATE INDEX projects_user ON projects(user_id);
  CREATE TABLE project_songs (
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    PRIMARY KEY (project_id, song_id)
  );
  CREATE INDEX project_songs_song ON project_songs(song_id);
  CREATE TABLE backups (
    id INTEGER PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    provider TEXT NOT NULL,
    base_path TEXT,
    snapshot TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX backups_song ON backups(song_id, created_at);
  `,
  `
  CREATE TABLE applied_changes (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    change_id TEXT NOT NULL,
    answer TEXT NOT NULL,
    applied_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, change_id)
  );
  CREATE INDEX applied_changes_time ON applied_changes(applied_at);
  `,
  // One b-tree per remembered change and none for its time: each push writes two pages fewer. The hourly
  // prune scans the table instead.
  `
  CREATE TABLE applied_changes_keyed (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    change_id TEXT NOT NULL,
    answer TEXT NOT NULL,
    applied_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, change_id)
  ) WITHOUT ROWID;
  INSERT INTO applied_changes_keyed SELECT user_id, change_id, answer, applied_at FROM applied_changes;
  DROP TABLE applied_changes;
  ALTER TABLE applied_changes_keyed RENAME TO applied_changes;
  `,
  // Projects gain their type, description, target and status; a project's entry may pin one saved version; each
  // version of a song gets the song's own running number (existing ones numbered in the order they were saved).
  `
  ALTER TABLE projects ADD COLUMN type TEXT NOT NULL DEFAULT 'other';
  ALTER TABLE projects ADD COLUMN description TEXT;
  ALTER TABLE projects ADD COLUMN target_count INTEGER;
  ALTER TABLE projects ADD COLUMN status TEXT NOT NULL DEFAULT 'active';
  ALTER TABLE project_songs ADD COLUMN pinned_version_id INTEGER REFERENCES song_versions(id) ON DELETE SET NULL;
  ALTER TABLE song_versions ADD COLUMN version_number INTEGER NOT NULL DEFAULT 0;
  UPDATE song_versions SET version_number = (
    SELECT COUNT(*) FROM song_versions v WHERE v.song_id = song_versions.song_id
      AND (v.saved_at < song_versions.saved_at OR (v.saved_at = song_versions.saved_at AND v.id <= song_versions.id))
  );
  CREATE INDEX song_versions_number ON song_versions(song_id, version_number);
  CREATE INDEX project_songs_pin ON project_songs(pinned_version_id);
  `,
  // The loopback stand-ins of the cloud storage providers: their registered clients, codes, tokens and folders.
  `
  CREATE TABLE provider_clients (
    provider TEXT NOT NULL,
    client_id TEXT NOT NULL,
    redirect_uri TEXT NOT NULL,
    PRIMARY KEY (provider, client_id, redirect_uri)
  ) WITHOUT ROWID;
  CREATE TABLE provider_codes (
    code_hash TEXT PRIMARY KEY,
    provider TEXT NOT NULL,
    client_id TEXT NOT NULL,
    redirect_uri TEXT NOT NULL,
    challenge TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
  ) WITHOUT ROWID;
  CREATE TABLE provider_tokens (
    token_hash TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    provider TEXT NOT NULL,
    client_id TEXT NOT NULL,
    expires_at INTEGER,
    revoked INTEGER NOT NULL DEFAULT 0
  ) WITHOUT ROWID;
  CREATE TABLE provider_items (
    id TEXT PRIMARY KEY,
    provider TEXT NOT NULL,
    drive TEXT NOT NULL,
    parent_id TEXT NOT NULL,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX provider_items_parent ON provider_items(provider, drive, parent_id, name);
  `,
  // What users send from the help centre; it goes with the account.
  `
  CREATE TABLE feedback (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    category TEXT NOT NULL CHECK (category IN ('bug', 'idea', 'question')),
    message TEXT NOT NULL,
    email TEXT,
    diagnostics TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX feedback_user ON feedback(user_id);
  `,
  // The word bank: each account's saved words and phrases, with where they came from.
  `
  CREATE TABLE word_bank (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    word TEXT NOT NULL,
    notes TEXT,
    tags TEXT NOT NULL DEFAULT '[]',
    source_kind TEXT,
    source_seed TEXT,
    linked_song_id TEXT,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX word_bank_user ON word_bank(user_id, created_at);
  `,
  // Authorship-date certificates. They outlive the version (its number then reads as gone) and the song.
  `
  CREATE TABLE timestamps (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    song_id TEXT NOT NULL,
    song_version_id INTEGER REFERENCES song_versions(id) ON DELETE SET NULL,
    song_title TEXT NOT NULL,
    version_number INTEGER NOT NULL,
    certificate TEXT NOT NULL,
    gen_time INTEGER NOT NULL,
    tsa_url TEXT NOT NULL,
    serial TEXT NOT NULL
  );
  CREATE UNIQUE INDEX timestamps_version ON timestamps(song_version_id);
  CREATE INDEX timestamps_user ON timestamps(user_id, gen_time);
  `,
  // Each song's last version number: a number once given is never given again, also after that version is
  // deleted, since a certificate names its version by it. It starts above every number a kept version or a
  // certificate holds.
  `
  ALTER TABLE songs ADD COLUMN last_version_number INTEGER NOT NULL DEFAULT 0;
  UPDATE songs SET last_version_number = MAX(
    COALESCE((SELECT MAX(v.version_number) FROM song_versions v WHERE v.song_id = songs.id), 0),
    COALESCE((SELECT MAX(t.version_number) FROM timestamps t WHERE t.song_id = songs.id), 0)
  );
  `,
  // The providers' stand-ins hold files beside folders (the service's backups); every earlier item is a folder.
  `
  ALTER TABLE provider_items ADD COLUMN kind TEXT NOT NULL DEFAULT 'folder' CHECK (kind IN ('folder', 'file'));
  ALTER TABLE provider_items ADD COLUMN content TEXT;
  `,
  // Each stand-in drive belongs to the account that signed in on the consent page, not to the client: codes and
  // tokens name it. Earlier tokens opened a drive every user shared, so they end; those drives stay unreachable.
  `
  ALTER TABLE provider_codes ADD COLUMN owner TEXT REFERENCES users(id) ON DELETE CASCADE;
  ALTER TABLE provider_tokens ADD COLUMN owner TEXT REFERENCES users(id) ON DELETE CASCADE;
  UPDATE provider_tokens SET revoked = 1 WHERE owner IS NULL;
  UPDATE provider_codes SET used = 1 WHERE owner IS NULL;
  `,
  // Each account numbers its own song changes, so that its pull cursor moves with its own writes only. Every
  // account starts where the shared sequence stands (it is no longer counted on): a cursor given out before keeps
  // its meaning.
  `
  CREATE TABLE song_change_counters (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    value INTEGER NOT NULL
  );
  INSERT INTO song_change_counters (user_id, value)
    SELECT id, (SELECT value FROM counters WHERE name = 'song_change_seq') FROM users;
  `,
  // A browser sign-in's page link names its attempt, and wrong codes entered there count against that sign-in
  // alone.
  `
  ALTER TABLE desktop_sign_ins ADD COLUMN attempt TEXT;
  ALTER TABLE desktop_sign_ins ADD COLUMN wrong_codes INTEGER NOT NULL DEFAULT 0;
  CREATE UNIQUE INDEX desktop_sign_ins_attempt ON desktop_sign_ins(attempt);
  `,
  // A remembered answer that carries a song names it; only the song's latest is kept whole ("kept" = 0), older
  // ones without their content. Earlier answers stay whole until they age out.
  `
  ALTER TABLE applied_changes ADD COLUMN song_id TEXT;
  ALTER TABLE applied_changes ADD COLUMN kept INTEGER NOT NULL DEFAULT 0;
  CREATE INDEX applied_changes_whole ON applied_changes(user_id, song_id) WHERE kept = 0 AND song_id IS NOT NULL;
  `,
  // Each project keeps the key its name is compared by, so that a name is checked through an index and not by
  // reading every name of the account. The key is made in JS (FILLS), as the service makes it.
  `
  ALTER TABLE projects ADD COLUMN name_key TEXT;
  CREATE INDEX projects_user_name ON projects(user_id, name_key) WHERE deleted_at IS NULL;
  `,
  // Each account's stored characters, kept by triggers as its texts are written: the data export is measured
  // against its budget without reading every text. A table rebuilt by a later step must get its triggers again.
  `
  CREATE TABLE account_sizes (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    characters INTEGER NOT NULL
  ) WITHOUT ROWID;
  INSERT INTO account_sizes (user_id, characters) SELECT u.id, ${ACCOUNT_CHARACTERS.replaceAll('@user', 'u.id')} FROM users u;
  CREATE TRIGGER users_size AFTER INSERT ON users BEGIN
    INSERT OR IGNORE INTO account_sizes (user_id, characters) VALUES (NEW.id, 0);
  END;
  ${sizeTriggers('songs', 'NEW.user_id', 'OLD.user_id', (r) => `LENGTH(${r}.title) + LENGTH(${r}.lyrics) + COALESCE(LENGTH(${r}.metronome_settings), 0)`, ['title', 'lyrics', 'metronome_settings', 'user_id'], 'BEFORE')}
  ${sizeTriggers('song_versions', '(SELECT user_id FROM songs WHERE id = NEW.song_id)', '(SELECT user_id FROM songs WHERE id = OLD.song_id)', (r) => `LENGTH(${r}.title) + LENGTH(${r}.lyrics)`, ['title', 'lyrics', 'song_id'])}
  ${sizeTriggers('backups', 'NEW.user_id', 'OLD.user_id', (r) => `LENGTH(${r}.snapshot)`, ['snapshot', 'user_id'])}
  ${sizeTriggers('timestamps', 'NEW.user_id', 'OLD.user_id', (r) => `LENGTH(${r}.certificate)`, ['certificate', 'user_id'])}
  ${sizeTriggers('feedback', 'NEW.user_id', 'OLD.user_id', (r) => `LENGTH(${r}.message) + LENGTH(${r}.diagnostics)`, ['message', 'diagnostics', 'user_id'])}
  ${sizeTriggers('preferences', 'NEW.user_id', 'OLD.user_id', (r) => `LENGTH(${r}.document)`, ['document', 'user_id'])}
  `,
];

const NAME_KEY_STEP = MIGRATIONS.findIndex((sql) => sql.includes('ADD COLUMN name_key'));

/** What SQL alone cannot fill, by step: run after the step's SQL, in its transaction. */
export const FILLS: ReadonlyMap<number, (db: Database.Database) => void> = new Map([
  [
    NAME_KEY_STEP,
    (db: Database.Database) => {
      const fill = db.prepare('UPDATE projects SET name_key = ? WHERE rowid = ?');
      const rows = db.prepare('SELECT rowid, name FROM projects').all() as { rowid: number; name: string }[];
      for (const row of rows) fill.run(projectNameKey(row.name), row.rowid);
    },
  ],
]);
