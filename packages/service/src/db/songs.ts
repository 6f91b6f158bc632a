import { TRPCError } from '@trpc/server';

import type {
  Classification,
  ConflictOutcome,
  ProjectCover,
  ProjectSummary,
  SongChanges,
  SongListItem,
  SongRecord,
  SongUpdateResult,
  TrashItem,
} from '../model.js';
import type { Caller, Clock, Projects, SongInput, SongUpdate, Songs, Trash } from '../services.js';
import { prepared, type Db } from './open.js';
import { iso, isoOrNull, parseObject, toSongRecord, type SongRow } from './rows.js';
import { appliedPreferences, versionRules, type VersionRules } from './settings.js';

const DAY_MS = 86_400_000;
/** How long a change id is remembered: far beyond any outbox waiting on a device that was off. */
const APPLIED_CHANGE_TTL_MS = 7 * DAY_MS;
const APPLIED_CHANGE_PRUNE_MS = 3_600_000;
const CURSOR = /^v1\.(\d{1,15})$/;
const SONG_NOT_FOUND = 'Song not found.';

const DEFAULT_COVER: ProjectCover = {
  angle: 135,
  gradientFrom: '#6366f1',
  gradientTo: '#ec4899',
  glyph: '♪',
};

export function parseCover(text: string): ProjectCover {
  const raw = parseObject(text) ?? {};
  return {
    angle: typeof raw.angle === 'number' ? raw.angle : DEFAULT_COVER.angle,
    gradientFrom: typeof raw.gradientFrom === 'string' ? raw.gradientFrom : DEFAULT_COVER.gradientFrom,
    gradientTo: typeof raw.gradientTo === 'string' ? raw.gradientTo : DEFAULT_COVER.gradientTo,
    glyph: typeof raw.glyph === 'string' ? raw.glyph : DEFAULT_COVER.glyph,
  };
}

/** Characters that differ between two texts, counted outside their common start and end. */
export function charDifference(a: string, b: string): number {
  const max = Math.min(a.length, b.length);
  let start = 0;
  while (start < max && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) end++;
  return Math.max(a.length, b.length) - start - end;
}

interface Content {
  title: string;
  lyrics: string;
  bpm: number | null;
  key: string | null;
  genre: string | null;
  metronome_settings: string | null;
}

function contentOf(input: Partial<SongInput>, fallback: Pick<Content, 'title' | 'lyrics'>): Content {
  return {
    title: input.title ?? fallback.title,
    lyrics: input.lyrics ?? fallback.lyrics,
    bpm: input.bpm ?? null,
    key: input.key ?? null,
    genre: input.genre ?? null,
    metronome_settings: input.metronomeSettings ? JSON.stringify(input.metronomeSettings) : null,
  };
}

function parseTime(text: string | undefined): number | null {
  if (text === undefined) return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
}

/** Songs, their projects and the trash, for one database; every query is bound to the caller's account. */
export class SongStore implements Songs {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {}

  private tx: ((work: () => unknown) => unknown) | null = null;

  /** Runs the work in one transaction; the transaction function is made once, not per call. */
  private transact<T>(work: () => T): T {
    this.tx ??= this.db.transaction((w: () => unknown) => w());
    return this.tx(work) as T;
  }

  /** When remembered change ids were last pruned; at most hourly, since a week's ids may stay a little longer. */
  private prunedAt = Number.NEGATIVE_INFINITY;

  private readonly nextSeq = () =>
    (
      prepared(
        this.db,
        "UPDATE counters SET value = value + 1 WHERE name = 'song_change_seq' RETURNING value",
      ).get() as { value: number }
    ).value;

  private currentSeq(): number {
    return (
      prepared(this.db, "SELECT value FROM counters WHERE name = 'song_change_seq'").get() as {
        value: number;
      }
    ).value;
  }

  private row(id: string): SongRow | undefined {
    return prepared(this.db, 'SELECT * FROM songs WHERE id = ?').get(id) as SongRow | undefined;
  }

  private ownRow(caller: Caller, id: string): SongRow | undefined {
    return prepared(this.db, 'SELECT * FROM songs WHERE id = ? AND user_id = ?').get(id, caller.userId) as
      SongRow | undefined;
  }

  /**
   * Applies a change once: a change id this account sent before is answered as it was then, without applying it
   * again (a device that lost the answer sends the same change again). Call inside the change's transaction.
   */
  private once<T>(caller: Caller, changeId: string | undefined, apply: () => T): T {
    if (changeId === undefined) return apply();
    const seen = prepared(
      this.db,
      'SELECT answer FROM applied_changes WHERE user_id = ? AND change_id = ?',
    ).get(caller.userId, changeId) as { answer: string } | undefined;
    if (seen) return JSON.parse(seen.answer) as T;
    const answer = apply();
    const now = this.clock.now();
    if (now - this.prunedAt > APPLIED_CHANGE_PRUNE_MS || now < this.prunedAt) {
      prepared(this.db, 'DELETE FROM applied_changes WHERE applied_at < ?').run(now - APPLIED_CHANGE_TTL_MS);
      this.prunedAt = now;
    }
    prepared(
      this.db,
      'INSERT INTO applied_changes (user_id, change_id, answer, applied_at) VALUES (?, ?, ?, ?)',
    ).run(caller.userId, changeId, JSON.stringify(answer), now);
    return answer;
  }

  list(caller: Caller): SongListItem[] {
    const rows = prepared(
      this.db,
      'SELECT * FROM songs WHERE user_id = ? AND deleted_at IS NULL ORDER BY created_at, id',
    ).all(caller.userId) as SongRow[];
    const memberships = prepared(
      this.db,
      `SELECT ps.song_id, ps.project_id FROM project_songs ps JOIN projects p ON p.id = ps.project_id
         WHERE p.user_id = ? AND p.deleted_at IS NULL ORDER BY p.created_at, p.id`,
    ).all(caller.userId) as { song_id: string; project_id: string }[];
    const bySong = new Map<string, string[]>();
    for (const m of memberships) {
      const list = bySong.get(m.song_id) ?? [];
      list.push(m.project_id);
      bySong.set(m.song_id, list);
    }
    return rows.map((row) => ({ ...toSongRecord(row), projectIds: bySong.get(row.id) ?? [] }));
  }

  create(
    caller: Caller,
    id: string,
    input: SongInput,
    projectId: string | undefined,
    changeId?: string,
  ): SongRecord {
    return this.transact(() =>
      this.once(caller, changeId, () => this.createNow(caller, id, input, projectId)),
    );
  }

  private createNow(caller: Caller, id: string, input: SongInput, projectId: string | undefined): SongRecord {
    const existing = this.row(id);
    if (existing) {
      // A repeated create (a retry after a lost answer) gets the stored song back.
      if (existing.user_id === caller.userId) return toSongRecord(existing);
      throw new TRPCError({ code: 'CONFLICT', message: 'A song with this id already exists.' });
    }
    const tombstone = prepared(this.db, 'SELECT user_id FROM song_tombstones WHERE song_id = ?').get(id) as
      { user_id: string } | undefined;
    if (tombstone && tombstone.user_id !== caller.userId) {
      throw new TRPCError({ code: 'CONFLICT', message: 'A song with this id already exists.' });
    }
    if (tombstone) prepared(this.db, 'DELETE FROM song_tombstones WHERE song_id = ?').run(id);
    const now = this.clock.now();
    const content = contentOf(input, { title: '', lyrics: '' });
    prepared(
      this.db,
      `INSERT INTO songs (id, user_id, title, lyrics, bpm, key, genre, metronome_settings, created_at, updated_at, deleted_at, change_seq)
           VALUES (@id, @user_id, @title, @lyrics, @bpm, @key, @genre, @metronome_settings, @now, @now, NULL, @seq)`,
    ).run({ id, user_id: caller.userId, ...content, now, seq: this.nextSeq() });
    if (projectId !== undefined) this.fileInProject(caller, projectId, id);
    return toSongRecord(this.row(id) as SongRow);
  }

  /** Adds the song at the end of the caller's project; a project the caller does not have files nothing. */
  private fileInProject(caller: Caller, projectId: string, songId: string): void {
    const project = prepared(
      this.db,
      'SELECT id FROM projects WHERE id = ? AND user_id = ? AND deleted_at IS NULL',
    ).get(projectId, caller.userId);
    if (!project) return;
    prepared(
      this.db,
      `INSERT OR IGNORE INTO project_songs (project_id, song_id, position)
         VALUES (?, ?, (SELECT COALESCE(MAX(position), -1) + 1 FROM project_songs WHERE project_id = ?))`,
    ).run(projectId, songId, projectId);
    prepared(this.db, 'UPDATE projects SET updated_at = MAX(?, updated_at + 1) WHERE id = ?').run(
      this.clock.now(),
      projectId,
    );
  }

  private saveVersion(song: Content & { id: string; updated_at: number }, reason: 'edit' | 'conflict'): void {
    prepared(
      this.db,
      `INSERT INTO song_versions (song_id, reason, title, lyrics, bpm, key, genre, metronome_settings, content_updated_at, saved_at)
         VALUES (@id, @reason, @title, @lyrics, @bpm, @key, @genre, @metronome_settings, @updated_at, @saved_at)`,
    ).run({
      id: song.id,
      reason,
      title: song.title,
      lyrics: song.lyrics,
      bpm: song.bpm,
      key: song.key,
      genre: song.genre,
      metronome_settings: song.metronome_settings,
      updated_at: song.updated_at,
      saved_at: this.clock.now(),
    });
  }

  /** Keeps the copy being replaced as a version, as far as the account's version rules ask. */
  private recordEditVersion(previous: SongRow, next: Content, rules: VersionRules): void {
    const changed = previous.title !== next.title || previous.lyrics !== next.lyrics;
    if (!changed) return;
    if (
      rules.minCharDiffForVersion > 0 &&
      charDifference(previous.lyrics, next.lyrics) < rules.minCharDiffForVersion
    )
      return;
    const last = prepared(
      this.db,
      "SELECT MAX(saved_at) AS t FROM song_versions WHERE song_id = ? AND reason = 'edit'",
    ).get(previous.id) as { t: number | null };
    const now = this.clock.now();
    if (
      rules.minSecondsBetweenVersions > 0 &&
      last.t !== null &&
      now - last.t < rules.minSecondsBetweenVersions * 1000
    )
      return;
    if (rules.maxVersionsPerSong > 0) {
      const { n } = prepared(
        this.db,
        "SELECT COUNT(*) AS n FROM song_versions WHERE song_id = ? AND reason = 'edit'",
      ).get(previous.id) as { n: number };
      if (n >= rules.maxVersionsPerSong) {
        if (!rules.autoPrune) return;
        prepared(
          this.db,
          `DELETE FROM song_versions WHERE id IN (SELECT id FROM song_versions WHERE song_id = ? AND reason = 'edit'
             ORDER BY saved_at, id LIMIT ?)`,
        ).run(previous.id, n - rules.maxVersionsPerSong + 1);
      }
    }
    this.saveVersion(previous, 'edit');
  }

  update(caller: Caller, update: SongUpdate): SongUpdateResult {
    return this.transact(() => this.once(caller, update.changeId, () => this.updateNow(caller, update)));
  }

  private updateNow(caller: Caller, update: SongUpdate): SongUpdateResult {
    const stored = this.ownRow(caller, update.id);
    if (!stored) throw new TRPCError({ code: 'NOT_FOUND', message: SONG_NOT_FOUND });
    const incoming = contentOf(update.data, stored);
    const base = parseTime(update.baseUpdatedAt);
    const conflict = base !== null && base !== stored.updated_at;
    let outcome: ConflictOutcome | null = null;
    if (conflict) {
      const editedAt = parseTime(update.editedAt);
      // The later edit wins; the other copy is kept as a version so that nothing is lost.
      outcome = editedAt !== null && editedAt >= stored.updated_at ? 'apply-incoming' : 'keep-service';
      if (outcome === 'keep-service') {
        this.saveVersion(
          { ...incoming, id: stored.id, updated_at: editedAt ?? this.clock.now() },
          'conflict',
        );
        return { ...toSongRecord(stored), conflict: true, conflictOutcome: outcome };
      }
      this.saveVersion(stored, 'conflict');
    } else {
      this.recordEditVersion(stored, incoming, versionRules(update.versionPreferences));
    }
    prepared(
      this.db,
      `UPDATE songs SET title = @title, lyrics = @lyrics, bpm = @bpm, key = @key, genre = @genre,
           metronome_settings = @metronome_settings, updated_at = MAX(@now, updated_at + 1), change_seq = @seq WHERE id = @id`,
    ).run({ ...incoming, id: stored.id, now: this.clock.now(), seq: this.nextSeq() });
    return { ...toSongRecord(this.row(stored.id) as SongRow), conflict, conflictOutcome: outcome };
  }

  /** Removes songs for good, leaving a tombstone for the next pull. */
  private purgeSongs(userId: string, ids: readonly string[]): void {
    const now = this.clock.now();
    const remove = prepared(this.db, 'DELETE FROM songs WHERE id = ? AND user_id = ?');
    const tomb = prepared(
      this.db,
      'INSERT OR REPLACE INTO song_tombstones (song_id, user_id, change_seq, purged_at) VALUES (?, ?, ?, ?)',
    );
    for (const id of ids) {
      if (remove.run(id, userId).changes > 0) tomb.run(id, userId, this.nextSeq(), now);
    }
  }

  delete(caller: Caller, id: string, changeId?: string): { trashed: boolean } {
    return this.transact(() => this.once(caller, changeId, () => this.deleteNow(caller, id)));
  }

  private deleteNow(caller: Caller, id: string): { trashed: boolean } {
    const stored = this.ownRow(caller, id);
    if (!stored) throw new TRPCError({ code: 'NOT_FOUND', message: SONG_NOT_FOUND });
    if (stored.deleted_at !== null) return { trashed: true };
    if (appliedPreferences(this.db, caller.userId).trashEnabled) {
      prepared(this.db, 'UPDATE songs SET deleted_at = ?, change_seq = ? WHERE id = ?').run(
        this.clock.now(),
        this.nextSeq(),
        id,
      );
      return { trashed: true };
    }
    this.purgeSongs(caller.userId, [id]);
    return { trashed: false };
  }

  changedSince(caller: Caller, cursor: string | null): SongChanges {
    let since = 0;
    if (cursor !== null) {
      const match = CURSOR.exec(cursor);
      if (!match)
        throw new TRPCError({ code: 'BAD_REQUEST', message: 'cursor: not a cursor this service gave out' });
      since = Number(match[1]);
    }
    // No transaction: the statements run one after another on this one connection, with no write between them.
    const current = this.currentSeq();
    // A cursor from ahead of this database (one that was reset) cannot be trusted: send everything live.
    if (cursor === null || since > current) {
      const rows = prepared(
        this.db,
        'SELECT * FROM songs WHERE user_id = ? AND deleted_at IS NULL ORDER BY change_seq',
      ).all(caller.userId) as SongRow[];
      return { changed: rows.map(toSongRecord), tombstoned: [], nextCursor: `v1.${current}` };
    }
    const rows = prepared(
      this.db,
      'SELECT * FROM songs WHERE user_id = ? AND change_seq > ? ORDER BY change_seq',
    ).all(caller.userId, since) as SongRow[];
    const purged = prepared(
      this.db,
      'SELECT song_id FROM song_tombstones WHERE user_id = ? AND change_seq > ? ORDER BY change_seq',
    ).all(caller.userId, since) as { song_id: string }[];
    return {
      changed: rows.filter((r) => r.deleted_at === null).map(toSongRecord),
      tombstoned: [
        ...rows.filter((r) => r.deleted_at !== null).map((r) => r.id),
        ...purged.map((p) => p.song_id),
      ],
      nextCursor: `v1.${current}`,
    };
  }

  classify(caller: Caller, entityType: 'song' | 'project', ids: string[]): Classification {
    const table = entityType === 'song' ? 'songs' : 'projects';
    const lookup = prepared(this.db, `SELECT user_id FROM ${table} WHERE id = ?`);
    const result: Classification = { owned: [], foreign: [], unknown: [] };
    for (const id of new Set(ids)) {
      const row = lookup.get(id) as { user_id: string } | undefined;
      (row ? (row.user_id === caller.userId ? result.owned : result.foreign) : result.unknown).push(id);
    }
    return result;
  }

  // Projects

  createProject(
    userId: string,
    name: string,
    cover: ProjectCover | undefined,
    songIds: readonly string[],
    id: string,
  ): string {
    return this.db.transaction(() => {
      const now = this.clock.now();
      prepared(
        this.db,
        'INSERT INTO projects (id, user_id, name, cover, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
      ).run(id, userId, name, JSON.stringify(cover ?? DEFAULT_COVER), now, now);
      const caller: Caller = { userId, sessionId: '', signedInAt: now };
      for (const songId of songIds) {
        if (this.ownRow(caller, songId)) this.fileInProject(caller, id, songId);
      }
      return id;
    })();
  }

  listProjects(caller: Caller): ProjectSummary[] {
    const rows = prepared(
      this.db,
      'SELECT id, name, cover FROM projects WHERE user_id = ? AND deleted_at IS NULL ORDER BY created_at, id',
    ).all(caller.userId) as { id: string; name: string; cover: string }[];
    return rows.map((r) => ({ id: r.id, name: r.name, cover: parseCover(r.cover) }));
  }

  // Trash

  private purgesAt(deletedAt: number, days: number | null): number | null {
    return days === null ? null : deletedAt + days * DAY_MS;
  }

  trashList(caller: Caller): { items: TrashItem[]; count: number } {
    const { trashRetentionDays: days } = appliedPreferences(this.db, caller.userId);
    const songs = prepared(
      this.db,
      'SELECT id, title, deleted_at FROM songs WHERE user_id = ? AND deleted_at IS NOT NULL',
    ).all(caller.userId) as { id: string; title: string; deleted_at: number }[];
    const projects = prepared(
      this.db,
      `SELECT p.id, p.name, p.deleted_at, (SELECT COUNT(*) FROM project_songs ps WHERE ps.project_id = p.id) AS songs
         FROM projects p WHERE p.user_id = ? AND p.deleted_at IS NOT NULL`,
    ).all(caller.userId) as { id: string; name: string; deleted_at: number; songs: number }[];
    const items: TrashItem[] = [
      ...songs.map((s) => ({
        type: 'song' as const,
        id: s.id,
        name: s.title,
        deletedAt: iso(s.deleted_at),
        purgesAt: isoOrNull(this.purgesAt(s.deleted_at, days)),
        songCount: null,
      })),
      ...projects.map((p) => ({
        type: 'project' as const,
        id: p.id,
        name: p.name,
        deletedAt: iso(p.deleted_at),
        purgesAt: isoOrNull(this.purgesAt(p.deleted_at, days)),
        songCount: p.songs,
      })),
    ].sort((a, b) =>
      a.deletedAt < b.deletedAt ? 1 : a.deletedAt > b.deletedAt ? -1 : a.id.localeCompare(b.id),
    );
    return { items, count: items.length };
  }

  purgeExpired(caller: Caller): { purged: number; purgedSongIds: string[] } {
    return this.db.transaction(() => {
      const { trashRetentionDays: days } = appliedPreferences(this.db, caller.userId);
      if (days === null) return { purged: 0, purgedSongIds: [] };
      const cutoff = this.clock.now() - days * DAY_MS;
      const songIds = (
        prepared(
          this.db,
          'SELECT id FROM songs WHERE user_id = ? AND deleted_at IS NOT NULL AND deleted_at <= ? ORDER BY id',
        ).all(caller.userId, cutoff) as { id: string }[]
      ).map((r) => r.id);
      this.purgeSongs(caller.userId, songIds);
      const projects = prepared(
        this.db,
        'DELETE FROM projects WHERE user_id = ? AND deleted_at IS NOT NULL AND deleted_at <= ?',
      ).run(caller.userId, cutoff).changes;
      return { purged: songIds.length + projects, purgedSongIds: songIds };
    })();
  }

  // The trash and the projects answer through their own interfaces, apart from the song list.
  readonly trash: Trash = { list: (c) => this.trashList(c), purgeExpired: (c) => this.purgeExpired(c) };
  readonly projects: Projects = { list: (c) => this.listProjects(c) };
}
