import { createHash } from 'node:crypto';

import { TRPCError } from '@trpc/server';
import { diffLines } from '@versari/text-diff';

import type {
  Classification,
  ConflictOutcome,
  SongChanges,
  SongListItem,
  SongRecord,
  SongUpdateResult,
  SongVersionItem,
} from '../model.js';
import type { Caller, Clock, SongInput, SongUpdate, Songs } from '../services.js';
import { prepared, type Db } from './open.js';
import type { ProjectStore } from './projects.js';
import type { TimestampStore } from './timestamps.js';
import { iso, toSongRecord, type SongRow } from './rows.js';
import { appliedPreferences, versionRules, type VersionRules } from './settings.js';

const DAY_MS = 86_400_000;
/** How long a change id is remembered: far beyond any outbox waiting on a device that was off. */
const APPLIED_CHANGE_TTL_MS = 7 * DAY_MS;
const APPLIED_CHANGE_PRUNE_MS = 3_600_000;
/** Change ids remembered per account, newest kept: far more than any outbox holds. */
export const MAX_APPLIED_CHANGES_PER_ACCOUNT = 10_000;
const CONTENT_FIELDS = ['title', 'lyrics', 'bpm', 'key', 'genre', 'metronomeSettings'] as const;
type ContentField = (typeof CONTENT_FIELDS)[number];
/** A remembered song answer without its content, which the song or one of its versions holds. */
type KeptAnswer = Omit<SongRecord, ContentField> & { contentHash: string } & Record<string, unknown>;
const CURSOR = /^v1\.(\d{1,15})$/;
const SONG_NOT_FOUND = 'Song not found.';
const VERSION_NOT_FOUND = 'Version not found.';
/** Versions one song keeps of every kind together, far beyond a songwriter's; the oldest unpinned go first. */
export const MAX_VERSIONS_PER_SONG = 1000;

/** Characters that differ between two texts, counted outside their common start and end. */
export function charDifference(a: string, b: string): number {
  const max = Math.min(a.length, b.length);
  let start = 0;
  while (start < max && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) end++;
  return Math.max(a.length, b.length) - start - end;
}

function contentHash(record: Pick<SongRecord, ContentField>): string {
  return createHash('sha256')
    .update(JSON.stringify(CONTENT_FIELDS.map((field) => record[field])))
    .digest('base64url');
}

/** The answer with its content left out: only its hash stays, to find the content again. */
function keptAnswer(answer: SongRecord): KeptAnswer {
  const kept: Record<string, unknown> = { ...answer, contentHash: contentHash(answer) };
  for (const field of CONTENT_FIELDS) delete kept[field];
  return kept as KeptAnswer;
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

interface VersionRow {
  id: number;
  version_number: number;
  lyrics: string;
}

function changeSummary(
  before: ReturnType<typeof prepared>,
  songId: string,
  version: { version_number: number; lyrics: string },
): { addedLines: number; removedLines: number } {
  const previous = before.get(songId, version.version_number) as { lyrics: string } | undefined;
  const { addedLines, removedLines } = diffLines(previous?.lyrics ?? '', version.lyrics).summary;
  return { addedLines, removedLines };
}

/** Songs and their versions, for one database; every query is bound to the caller's account. */
export class SongStore implements Songs {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly projects: ProjectStore,
    private readonly timestamps: TimestampStore,
  ) {}

  private tx: ((work: () => unknown) => unknown) | null = null;

  /** Runs the work in one transaction; the transaction function is made once, not per call. */
  private transact<T>(work: () => T): T {
    this.tx ??= this.db.transaction((w: () => unknown) => w());
    return this.tx(work) as T;
  }

  /** When remembered change ids were last pruned; at most hourly, since a week's ids may stay a little longer. */
  private prunedAt = Number.NEGATIVE_INFINITY;

  /**
   * The next number of the account's own change sequence that its cursor pulls follow: one account's writes never
   * move another's cursor. Every sequence starts from the number the shared sequence had reached, so cursors given
   * out before each account had its own still mean what they meant.
   */
  readonly nextSeq = (userId: string) =>
    (
      prepared(
        this.db,
        `INSERT INTO song_change_counters (user_id, value)
           VALUES (?, (SELECT value FROM counters WHERE name = 'song_change_seq') + 1)
           ON CONFLICT (user_id) DO UPDATE SET value = value + 1 RETURNING value`,
      ).get(userId) as { value: number }
    ).value;

  private currentSeq(userId: string): number {
    return (
      prepared(
        this.db,
        `SELECT COALESCE((SELECT value FROM song_change_counters WHERE user_id = ?),
           (SELECT value FROM counters WHERE name = 'song_change_seq')) AS value`,
      ).get(userId) as { value: number }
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
   * An answer that carries a song is kept whole only while it is the song's latest remembered one; older ones
   * keep the rest and a hash of the content, found again in the song or its versions when replayed.
   */
  private once<T>(caller: Caller, changeId: string | undefined, apply: () => T, songId?: string): T {
    if (changeId === undefined) return apply();
    const seen = prepared(
      this.db,
      'SELECT answer, song_id, kept FROM applied_changes WHERE user_id = ? AND change_id = ?',
    ).get(caller.userId, changeId) as { answer: string; song_id: string | null; kept: number } | undefined;
    if (seen) {
      const answer = JSON.parse(seen.answer) as unknown;
      return (
        seen.kept && seen.song_id !== null
          ? this.replayed(caller, seen.song_id, answer as KeptAnswer)
          : answer
      ) as T;
    }
    const answer = apply();
    const now = this.clock.now();
    if (songId !== undefined) {
      const whole = prepared(
        this.db,
        'SELECT change_id, answer FROM applied_changes WHERE user_id = ? AND song_id = ? AND kept = 0',
      ).all(caller.userId, songId) as { change_id: string; answer: string }[];
      const keep = prepared(
        this.db,
        'UPDATE applied_changes SET answer = ?, kept = 1 WHERE user_id = ? AND change_id = ?',
      );
      for (const earlier of whole)
        keep.run(
          JSON.stringify(keptAnswer(JSON.parse(earlier.answer) as SongRecord)),
          caller.userId,
          earlier.change_id,
        );
    }
    prepared(
      this.db,
      'INSERT INTO applied_changes (user_id, change_id, answer, applied_at, song_id, kept) VALUES (?, ?, ?, ?, ?, 0)',
    ).run(caller.userId, changeId, JSON.stringify(answer), now, songId ?? null);
    if (now - this.prunedAt > APPLIED_CHANGE_PRUNE_MS || now < this.prunedAt) {
      prepared(this.db, 'DELETE FROM applied_changes WHERE applied_at < ?').run(now - APPLIED_CHANGE_TTL_MS);
      prepared(
        this.db,
        `DELETE FROM applied_changes WHERE (user_id, change_id) IN (
           SELECT user_id, change_id FROM (SELECT user_id, change_id,
             ROW_NUMBER() OVER (PARTITION BY user_id ORDER BY applied_at DESC, change_id DESC) AS n
             FROM applied_changes) WHERE n > ?)`,
      ).run(MAX_APPLIED_CHANGES_PER_ACCOUNT);
      this.prunedAt = now;
    }
    return answer;
  }

  /**
   * A kept answer with its content again: the song's own when it still holds it, else the version that does.
   * When neither does, later changes replaced it for good: the song's content now stands in, beside the times
   * answered then, so that a device taking the answer still pushes its next edit from the old base.
   */
  private replayed(caller: Caller, songId: string, kept: KeptAnswer): SongRecord {
    const row = this.ownRow(caller, songId);
    if (!row) throw new TRPCError({ code: 'NOT_FOUND', message: SONG_NOT_FOUND });
    const { contentHash: hash, ...rest } = kept;
    const current = toSongRecord(row);
    const withContent = (source: SongRecord): SongRecord => ({
      ...rest,
      title: source.title,
      lyrics: source.lyrics,
      bpm: source.bpm,
      key: source.key,
      genre: source.genre,
      metronomeSettings: source.metronomeSettings,
    });
    if (contentHash(current) === hash) return withContent(current);
    const versions = prepared(
      this.db,
      `SELECT title, lyrics, bpm, key, genre, metronome_settings FROM song_versions
         WHERE song_id = ? AND content_updated_at = ? ORDER BY version_number DESC`,
    ).all(songId, Date.parse(kept.updatedAt)) as Content[];
    for (const version of versions) {
      const record = toSongRecord({ ...row, ...version });
      if (contentHash(record) === hash) return withContent(record);
    }
    return withContent(current);
  }

  list(caller: Caller): SongListItem[] {
    const rows = prepared(
      this.db,
      'SELECT * FROM songs WHERE user_id = ? AND deleted_at IS NULL ORDER BY created_at, id',
    ).all(caller.userId) as SongRow[];
    const memberships = prepared(
      this.db,
      `SELECT ps.song_id, ps.project_id, ps.pinned_version_id FROM project_songs ps JOIN projects p ON p.id = ps.project_id
         WHERE p.user_id = ? AND p.deleted_at IS NULL ORDER BY p.created_at, p.id`,
    ).all(caller.userId) as { song_id: string; project_id: string; pinned_version_id: number | null }[];
    const bySong = new Map<string, SongListItem['projectLinks']>();
    for (const m of memberships) {
      const list = bySong.get(m.song_id) ?? [];
      list.push({
        projectId: m.project_id,
        pinnedVersionId: m.pinned_version_id === null ? null : String(m.pinned_version_id),
      });
      bySong.set(m.song_id, list);
    }
    return rows.map((row) => {
      const projectLinks = bySong.get(row.id) ?? [];
      return { ...toSongRecord(row), projectIds: projectLinks.map((l) => l.projectId), projectLinks };
    });
  }

  create(
    caller: Caller,
    id: string,
    input: SongInput,
    projectId: string | undefined,
    changeId?: string,
  ): SongRecord {
    return this.transact(() =>
      this.once(caller, changeId, () => this.createNow(caller, id, input, projectId), id),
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
    ).run({ id, user_id: caller.userId, ...content, now, seq: this.nextSeq(caller.userId) });
    // The created content is the song's first version.
    this.saveVersion({ ...content, id, updated_at: now }, 'edit');
    if (projectId !== undefined) this.projects.fileNewSong(caller, projectId, id);
    return toSongRecord(this.row(id) as SongRow);
  }

  /**
   * A song made from an imported project's entry, filed in that project. With a pinned block its first version
   * holds the pinned lyrics, and the song's own lyrics become a second version when they differ. Gives the id of
   * the version to pin, or null without a pinned block.
   */
  importSong(
    caller: Caller,
    id: string,
    input: SongInput,
    projectId: string,
    pinnedLyrics?: string,
  ): number | null {
    return this.transact(() => {
      this.createNow(
        caller,
        id,
        pinnedLyrics === undefined ? input : { ...input, lyrics: pinnedLyrics },
        projectId,
      );
      if (pinnedLyrics === undefined) return null;
      const first = prepared(
        this.db,
        'SELECT id FROM song_versions WHERE song_id = ? ORDER BY version_number LIMIT 1',
      ).get(id) as { id: number };
      if (pinnedLyrics !== input.lyrics) {
        prepared(
          this.db,
          'UPDATE songs SET lyrics = ?, updated_at = updated_at + 1, change_seq = ? WHERE id = ?',
        ).run(input.lyrics, this.nextSeq(caller.userId), id);
        this.saveVersion(this.row(id) as SongRow, 'edit');
      }
      return first.id;
    });
  }

  private saveVersion(song: Content & { id: string; updated_at: number }, reason: 'edit' | 'conflict'): void {
    // Counted on the song, not from the versions kept: deleting the newest must not free its number.
    const { last_version_number: versionNumber } = prepared(
      this.db,
      'UPDATE songs SET last_version_number = last_version_number + 1 WHERE id = ? RETURNING last_version_number',
    ).get(song.id) as { last_version_number: number };
    prepared(
      this.db,
      `INSERT INTO song_versions (song_id, reason, title, lyrics, bpm, key, genre, metronome_settings, content_updated_at, saved_at, version_number)
         VALUES (@id, @reason, @title, @lyrics, @bpm, @key, @genre, @metronome_settings, @updated_at, @saved_at,
                 @version_number)`,
    ).run({
      version_number: versionNumber,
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
    this.capVersions(song.id);
  }

  private capVersions(songId: string): void {
    const { n } = prepared(this.db, 'SELECT COUNT(*) AS n FROM song_versions WHERE song_id = ?').get(
      songId,
    ) as {
      n: number;
    };
    if (n <= MAX_VERSIONS_PER_SONG) return;
    prepared(
      this.db,
      `DELETE FROM song_versions WHERE id IN (SELECT id FROM song_versions WHERE song_id = ?
         AND id NOT IN (SELECT pinned_version_id FROM project_songs WHERE pinned_version_id IS NOT NULL)
         ORDER BY version_number, id LIMIT ?)`,
    ).run(songId, n - MAX_VERSIONS_PER_SONG);
  }

  /**
   * Keeps the content just saved as a version, as far as the account's version rules ask: the rules measure it
   * against the newest kept version, so that small changes add up until one is kept.
   */
  private recordEditVersion(saved: SongRow, previous: SongRow, rules: VersionRules): void {
    const last = prepared(
      this.db,
      `SELECT title, lyrics, saved_at FROM song_versions WHERE song_id = ? AND reason = 'edit'
         ORDER BY version_number DESC, id DESC LIMIT 1`,
    ).get(saved.id) as { title: string; lyrics: string; saved_at: number } | undefined;
    const base = last ?? previous;
    if (base.title === saved.title && base.lyrics === saved.lyrics) return;
    if (
      rules.minCharDiffForVersion > 0 &&
      charDifference(base.lyrics, saved.lyrics) < rules.minCharDiffForVersion
    )
      return;
    const now = this.clock.now();
    if (
      rules.minSecondsBetweenVersions > 0 &&
      last !== undefined &&
      now - last.saved_at < rules.minSecondsBetweenVersions * 1000
    )
      return;
    if (rules.maxVersionsPerSong > 0) {
      // A version a project pins is never pruned.
      const prunable = `SELECT id FROM song_versions WHERE song_id = ? AND reason = 'edit'
           AND id NOT IN (SELECT pinned_version_id FROM project_songs WHERE pinned_version_id IS NOT NULL)`;
      const { n } = prepared(this.db, `SELECT COUNT(*) AS n FROM (${prunable})`).get(saved.id) as {
        n: number;
      };
      if (n >= rules.maxVersionsPerSong) {
        if (!rules.autoPrune) return;
        prepared(
          this.db,
          `DELETE FROM song_versions WHERE id IN (${prunable} ORDER BY version_number, id LIMIT ?)`,
        ).run(saved.id, n - rules.maxVersionsPerSong + 1);
      }
    }
    this.saveVersion(saved, 'edit');
  }

  update(caller: Caller, update: SongUpdate): SongUpdateResult {
    return this.transact(() =>
      this.once(caller, update.changeId, () => this.updateNow(caller, update), update.id),
    );
  }

  private updateNow(caller: Caller, update: SongUpdate): SongUpdateResult {
    const stored = this.ownRow(caller, update.id);
    if (!stored) throw new TRPCError({ code: 'NOT_FOUND', message: SONG_NOT_FOUND });
    const incoming = contentOf(update.data, stored);
    const base = parseTime(update.baseUpdatedAt);
    const conflict = base !== null && base !== stored.updated_at;
    let outcome: ConflictOutcome | null = null;
    if (conflict) {
      // An edit time the service has not reached yet is one no clock here can vouch for: it counts as an edit
      // made as it arrives.
      const claimed = parseTime(update.editedAt);
      const editedAt = claimed === null ? null : Math.min(claimed, this.clock.now());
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
    }
    prepared(
      this.db,
      `UPDATE songs SET title = @title, lyrics = @lyrics, bpm = @bpm, key = @key, genre = @genre,
           metronome_settings = @metronome_settings, updated_at = MAX(@now, updated_at + 1), change_seq = @seq WHERE id = @id`,
    ).run({ ...incoming, id: stored.id, now: this.clock.now(), seq: this.nextSeq(caller.userId) });
    const saved = this.row(stored.id) as SongRow;
    this.recordEditVersion(saved, stored, versionRules(update.versionPreferences));
    return { ...toSongRecord(saved), conflict, conflictOutcome: outcome };
  }

  /** Removes songs for good, leaving a tombstone for the next pull; memberships and pins go with them. */
  purgeSongs(userId: string, ids: readonly string[]): void {
    const now = this.clock.now();
    const remove = prepared(this.db, 'DELETE FROM songs WHERE id = ? AND user_id = ?');
    const tomb = prepared(
      this.db,
      'INSERT OR REPLACE INTO song_tombstones (song_id, user_id, change_seq, purged_at) VALUES (?, ?, ?, ?)',
    );
    for (const id of ids) {
      if (remove.run(id, userId).changes > 0) tomb.run(id, userId, this.nextSeq(userId), now);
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
        this.nextSeq(caller.userId),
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
    const current = this.currentSeq(caller.userId);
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

  private ownVersion(
    caller: Caller,
    songId: string,
    versionNumber: number,
  ): { song: SongRow; version: VersionRow } {
    const song = this.ownRow(caller, songId);
    if (!song || song.deleted_at !== null)
      throw new TRPCError({ code: 'NOT_FOUND', message: SONG_NOT_FOUND });
    const version = prepared(
      this.db,
      'SELECT id, version_number, lyrics FROM song_versions WHERE song_id = ? AND version_number = ? ORDER BY id DESC LIMIT 1',
    ).get(songId, versionNumber) as VersionRow | undefined;
    if (!version) throw new TRPCError({ code: 'NOT_FOUND', message: VERSION_NOT_FOUND });
    return { song, version };
  }

  /**
   * The song takes the version's lyrics as a new version; the lyrics it replaces stay among its versions, and the
   * new change number brings the restore to other devices on their next pull.
   */
  restoreVersion(caller: Caller, songId: string, versionNumber: number): SongRecord {
    return this.transact(() => {
      const { song, version } = this.ownVersion(caller, songId, versionNumber);
      const newest = prepared(
        this.db,
        'SELECT lyrics FROM song_versions WHERE song_id = ? ORDER BY version_number DESC, id DESC LIMIT 1',
      ).get(songId) as { lyrics: string } | undefined;
      // Versions the version rules skipped would otherwise be lost with the restore.
      if (newest?.lyrics !== song.lyrics) this.saveVersion(song, 'edit');
      prepared(
        this.db,
        'UPDATE songs SET lyrics = ?, updated_at = MAX(?, updated_at + 1), change_seq = ? WHERE id = ?',
      ).run(version.lyrics, this.clock.now(), this.nextSeq(caller.userId), songId);
      const saved = this.row(songId) as SongRow;
      this.saveVersion(saved, 'edit');
      return toSongRecord(saved);
    });
  }

  /** Removes one version and the pins on it; the song's last version stays. */
  deleteVersion(caller: Caller, songId: string, versionNumber: number): void {
    this.transact(() => {
      const { version } = this.ownVersion(caller, songId, versionNumber);
      const { n } = prepared(this.db, 'SELECT COUNT(*) AS n FROM song_versions WHERE song_id = ?').get(
        songId,
      ) as {
        n: number;
      };
      if (n <= 1) throw new TRPCError({ code: 'BAD_REQUEST', message: 'A song keeps at least one version.' });
      prepared(this.db, 'UPDATE project_songs SET pinned_version_id = NULL WHERE pinned_version_id = ?').run(
        version.id,
      );
      prepared(this.db, 'DELETE FROM song_versions WHERE id = ?').run(version.id);
    });
  }

  /** The song's versions, newest first, with the caller's live projects that pin each. */
  listVersions(
    caller: Caller,
    songId: string,
    limit: number,
  ): { items: SongVersionItem[]; hasMore: boolean } {
    if (!this.ownRow(caller, songId)) throw new TRPCError({ code: 'NOT_FOUND', message: SONG_NOT_FOUND });
    const rows = prepared(
      this.db,
      `SELECT id, version_number, lyrics, saved_at FROM song_versions WHERE song_id = ?
         ORDER BY version_number DESC, id DESC LIMIT ?`,
    ).all(songId, limit + 1) as { id: number; version_number: number; lyrics: string; saved_at: number }[];
    const pins = prepared(
      this.db,
      `SELECT ps.project_id, p.name FROM project_songs ps JOIN projects p ON p.id = ps.project_id
         WHERE ps.pinned_version_id = ? AND p.user_id = ? AND p.deleted_at IS NULL ORDER BY p.created_at, p.id`,
    );
    // Each version's change is counted against the version before it; the first counts against nothing.
    const before = prepared(
      this.db,
      `SELECT lyrics FROM song_versions WHERE song_id = ? AND version_number < ?
         ORDER BY version_number DESC, id DESC LIMIT 1`,
    );
    const certified = this.timestamps.certifiedVersions(songId);
    return {
      items: rows.slice(0, limit).map((r) => ({
        id: String(r.id),
        versionNumber: r.version_number,
        lyrics: r.lyrics,
        createdAt: iso(r.saved_at),
        changes: { summary: changeSummary(before, songId, r) },
        ...(certified.has(r.id) ? { timestampedAt: certified.get(r.id) as string } : {}),
        pinnedInProjects: (pins.all(r.id, caller.userId) as { project_id: string; name: string }[]).map(
          (p) => ({ projectId: p.project_id, projectName: p.name }),
        ),
      })),
      hasMore: rows.length > limit,
    };
  }
}
