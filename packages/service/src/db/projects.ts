import { TRPCError } from '@trpc/server';

import { newId } from '../auth/tokens.js';
import type {
  ProjectCover,
  ProjectDetail,
  ProjectEntry,
  ProjectStatus,
  ProjectSummary,
  ProjectType,
} from '../model.js';
import type { Caller, Clock, ProjectInput, ProjectPatch, Projects } from '../services.js';
import { projectNameKey } from './names.js';
import { prepared, type Db } from './open.js';
import { iso, parseObject, toSongRecord, type SongRow } from './rows.js';
import { appliedPreferences } from './settings.js';

export const PROJECT_NOT_FOUND = 'Project not found.';
const SONG_NOT_FOUND = 'Song not found.';
const VERSION_NOT_FOUND = 'Version not found.';
export const DUPLICATE_NAME = 'DUPLICATE_NAME';
export const STALE_WRITE = 'STALE_WRITE';

const PROJECT_TYPES: ReadonlySet<string> = new Set(['album', 'ep', 'mixtape', 'book', 'setlist', 'other']);
const PROJECT_STATUSES: ReadonlySet<string> = new Set(['active', 'archived', 'completed']);
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

const DEFAULT_COVER: ProjectCover = {
  kind: 'gradient',
  gradientFrom: '#6366f1',
  gradientTo: '#ec4899',
  angle: 135,
  glyph: '🎵',
};

/** A stored cover as the page reads it; anything unreadable in it takes the default's value. */
export function parseCover(text: string): ProjectCover {
  const raw = parseObject(text) ?? {};
  const color = (value: unknown, fallback: string) =>
    typeof value === 'string' && HEX_COLOR.test(value) ? value : fallback;
  const angle = raw.angle;
  const glyph = raw.glyph;
  return {
    kind: 'gradient',
    gradientFrom: color(raw.gradientFrom, DEFAULT_COVER.gradientFrom),
    gradientTo: color(raw.gradientTo, DEFAULT_COVER.gradientTo),
    angle:
      typeof angle === 'number' && Number.isInteger(angle) && angle >= 0 && angle <= 360
        ? angle
        : DEFAULT_COVER.angle,
    glyph: typeof glyph === 'string' && glyph.length >= 1 && glyph.length <= 16 ? glyph : DEFAULT_COVER.glyph,
  };
}

const storedCover = (cover: ProjectCover): string =>
  JSON.stringify({
    kind: 'gradient',
    gradientFrom: cover.gradientFrom,
    gradientTo: cover.gradientTo,
    angle: cover.angle,
    glyph: cover.glyph,
  });

interface ProjectRow {
  id: string;
  user_id: string;
  name: string;
  type: string;
  description: string | null;
  target_count: number | null;
  status: string;
  cover: string;
  created_at: number;
  updated_at: number;
  deleted_at: number | null;
}

const typeOf = (row: ProjectRow): ProjectType =>
  (PROJECT_TYPES.has(row.type) ? row.type : 'other') as ProjectType;
const statusOf = (row: ProjectRow): ProjectStatus =>
  (PROJECT_STATUSES.has(row.status) ? row.status : 'active') as ProjectStatus;

/** Whether another live project of the account has the name's key; answered from projects_user_name. */
export const NAME_TAKEN = `SELECT 1 FROM projects
  WHERE user_id = @user AND name_key = @key AND deleted_at IS NULL AND id != @except`;

const notFound = (message: string) => new TRPCError({ code: 'NOT_FOUND', message });

/** Projects and their memberships, for one database; every query is bound to the caller's account. */
export class ProjectStore implements Projects {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {}

  private tx: ((work: () => unknown) => unknown) | null = null;

  private transact<T>(work: () => T): T {
    this.tx ??= this.db.transaction((w: () => unknown) => w());
    return this.tx(work) as T;
  }

  /** The caller's project, live unless `trashed` asks for one in the trash. */
  private ownProject(caller: Caller, id: string, trashed = false): ProjectRow {
    const row = prepared(this.db, 'SELECT * FROM projects WHERE id = ? AND user_id = ?').get(
      id,
      caller.userId,
    ) as ProjectRow | undefined;
    if (!row || (row.deleted_at !== null) !== trashed) throw notFound(PROJECT_NOT_FOUND);
    return row;
  }

  /** Every id must be a song of the caller's; the first that is not ends the call before anything is written. */
  private requireOwnSongs(caller: Caller, songIds: readonly string[]): void {
    const lookup = prepared(this.db, 'SELECT 1 FROM songs WHERE id = ? AND user_id = ?');
    for (const id of songIds) {
      if (!lookup.get(id, caller.userId)) throw notFound(SONG_NOT_FOUND);
    }
  }

  /** Every write to a project or its songs moves its updatedAt on, by at least a millisecond. */
  private touch(projectId: string): void {
    prepared(this.db, 'UPDATE projects SET updated_at = MAX(?, updated_at + 1) WHERE id = ?').run(
      this.clock.now(),
      projectId,
    );
  }

  /** The name, or the first of "name (2)", "name (3)", … that no other live project of the account has. */
  uniqueName(userId: string, name: string, exceptId: string): string {
    const lookup = prepared(this.db, NAME_TAKEN);
    const taken = (candidate: string) =>
      lookup.get({ user: userId, key: projectNameKey(candidate), except: exceptId }) !== undefined;
    if (!taken(name)) return name;
    for (let n = 2; ; n++) {
      const candidate = `${name} (${n})`;
      if (!taken(candidate)) return candidate;
    }
  }

  private nameTaken(userId: string, name: string, exceptId: string): boolean {
    return this.uniqueName(userId, name, exceptId) !== name;
  }

  /** Live members in their order; songs in the trash are left out until they are restored. */
  private liveMemberIds(projectId: string): string[] {
    return (
      prepared(
        this.db,
        `SELECT ps.song_id FROM project_songs ps JOIN songs s ON s.id = ps.song_id
           WHERE ps.project_id = ? AND s.deleted_at IS NULL ORDER BY ps.position, ps.song_id`,
      ).all(projectId) as { song_id: string }[]
    ).map((r) => r.song_id);
  }

  list(caller: Caller): ProjectSummary[] {
    const rows = prepared(
      this.db,
      `SELECT p.*, (SELECT COUNT(*) FROM project_songs ps JOIN songs s ON s.id = ps.song_id
                      WHERE ps.project_id = p.id AND s.deleted_at IS NULL) AS song_count
         FROM projects p WHERE p.user_id = ? AND p.deleted_at IS NULL ORDER BY p.created_at, p.id`,
    ).all(caller.userId) as (ProjectRow & { song_count: number })[];
    return rows.map((r) => ({
      id: r.id,
      name: r.name,
      type: typeOf(r),
      cover: parseCover(r.cover),
      songCount: r.song_count,
      targetCount: r.target_count,
    }));
  }

  getById(caller: Caller, id: string): ProjectDetail {
    const row = this.ownProject(caller, id);
    const entries = prepared(
      this.db,
      `SELECT s.*, ps.position AS m_position, ps.pinned_version_id AS m_pin,
              v.version_number AS v_number, v.lyrics AS v_lyrics
         FROM project_songs ps JOIN songs s ON s.id = ps.song_id
         LEFT JOIN song_versions v ON v.id = ps.pinned_version_id
         WHERE ps.project_id = ? AND s.deleted_at IS NULL ORDER BY ps.position, ps.song_id`,
    ).all(id) as (SongRow & {
      m_position: number;
      m_pin: number | null;
      v_number: number | null;
      v_lyrics: string | null;
    })[];
    const songs: ProjectEntry[] = entries.map((e) => ({
      song: toSongRecord(e),
      membership: {
        position: e.m_position,
        pinnedVersionId: e.m_pin === null ? null : String(e.m_pin),
        ...(e.m_pin !== null && e.v_number !== null
          ? { pinnedVersion: { id: String(e.m_pin), versionNumber: e.v_number, lyrics: e.v_lyrics ?? '' } }
          : {}),
      },
    }));
    return {
      id: row.id,
      name: row.name,
      type: typeOf(row),
      description: row.description,
      targetCount: row.target_count,
      status: statusOf(row),
      cover: parseCover(row.cover),
      createdAt: iso(row.created_at),
      updatedAt: iso(row.updated_at),
      songs,
    };
  }

  create(caller: Caller, input: ProjectInput, id = newId('project')): { id: string } {
    return this.transact(() => {
      if (this.nameTaken(caller.userId, input.name, id))
        throw new TRPCError({ code: 'CONFLICT', message: DUPLICATE_NAME });
      const now = this.clock.now();
      prepared(
        this.db,
        `INSERT INTO projects (id, user_id, name, name_key, type, description, target_count, status, cover, created_at,
             updated_at)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      ).run(
        id,
        caller.userId,
        input.name,
        projectNameKey(input.name),
        input.type,
        input.description ?? null,
        input.targetCount ?? null,
        input.status ?? 'active',
        storedCover(input.cover ?? DEFAULT_COVER),
        now,
        now,
      );
      return { id };
    });
  }

  update(caller: Caller, id: string, baseUpdatedAt: string | undefined, data: ProjectPatch): void {
    this.transact(() => {
      const row = this.ownProject(caller, id);
      if (baseUpdatedAt !== undefined && Date.parse(baseUpdatedAt) !== row.updated_at)
        throw new TRPCError({ code: 'CONFLICT', message: STALE_WRITE });
      if (data.name !== undefined && this.nameTaken(caller.userId, data.name, id))
        throw new TRPCError({ code: 'CONFLICT', message: DUPLICATE_NAME });
      // Absent keeps a field; null clears the description and the target. A project always keeps a cover.
      const next = {
        name: data.name ?? row.name,
        type: data.type ?? row.type,
        description: data.description === undefined ? row.description : data.description,
        target_count: data.targetCount === undefined ? row.target_count : data.targetCount,
        status: data.status ?? row.status,
        cover: data.cover ? storedCover(data.cover) : row.cover,
      };
      prepared(
        this.db,
        `UPDATE projects SET name = @name, name_key = @name_key, type = @type, description = @description,
             target_count = @target_count, status = @status, cover = @cover WHERE id = @id`,
      ).run({ ...next, name_key: projectNameKey(next.name), id });
      this.touch(id);
    });
  }

  delete(caller: Caller, id: string): { trashed: boolean } {
    return this.transact(() => {
      this.ownProject(caller, id);
      if (appliedPreferences(this.db, caller.userId).trashEnabled) {
        prepared(this.db, 'UPDATE projects SET deleted_at = ? WHERE id = ?').run(this.clock.now(), id);
        this.touch(id);
        return { trashed: true };
      }
      prepared(this.db, 'DELETE FROM projects WHERE id = ?').run(id);
      return { trashed: false };
    });
  }

  setSongs(caller: Caller, projectId: string, songIds: readonly string[]): void {
    this.transact(() => {
      this.ownProject(caller, projectId);
      this.requireOwnSongs(caller, songIds);
      const wanted = new Set(songIds);
      // Members in the trash are not shown to the caller, so they are kept, after the ones sent.
      const members = prepared(
        this.db,
        `SELECT ps.song_id, s.deleted_at FROM project_songs ps JOIN songs s ON s.id = ps.song_id
           WHERE ps.project_id = ? ORDER BY ps.position, ps.song_id`,
      ).all(projectId) as { song_id: string; deleted_at: number | null }[];
      const remove = prepared(this.db, 'DELETE FROM project_songs WHERE project_id = ? AND song_id = ?');
      for (const m of members) {
        if (m.deleted_at === null && !wanted.has(m.song_id)) remove.run(projectId, m.song_id);
      }
      const keptTrashed = members.filter((m) => m.deleted_at !== null && !wanted.has(m.song_id));
      const place = prepared(
        this.db,
        `INSERT INTO project_songs (project_id, song_id, position) VALUES (?, ?, ?)
           ON CONFLICT (project_id, song_id) DO UPDATE SET position = excluded.position`,
      );
      [...songIds, ...keptTrashed.map((m) => m.song_id)].forEach((songId, position) =>
        place.run(projectId, songId, position),
      );
      this.touch(projectId);
    });
  }

  addSong(caller: Caller, projectId: string, songId: string): void {
    this.transact(() => {
      this.ownProject(caller, projectId);
      this.requireOwnSongs(caller, [songId]);
      this.append(projectId, songId);
      this.touch(projectId);
    });
  }

  /** Files the song at the end of the project; a member stays where it is. */
  private append(projectId: string, songId: string): void {
    prepared(
      this.db,
      `INSERT OR IGNORE INTO project_songs (project_id, song_id, position)
         VALUES (?, ?, (SELECT COALESCE(MAX(position), -1) + 1 FROM project_songs WHERE project_id = ?))`,
    ).run(projectId, songId, projectId);
  }

  /** A new song filed in a live project of the caller's; any other project id files nothing. */
  fileNewSong(caller: Caller, projectId: string, songId: string): void {
    const project = prepared(
      this.db,
      'SELECT id FROM projects WHERE id = ? AND user_id = ? AND deleted_at IS NULL',
    ).get(projectId, caller.userId);
    if (!project) return;
    this.append(projectId, songId);
    this.touch(projectId);
  }

  removeSong(caller: Caller, projectId: string, songId: string): void {
    this.transact(() => {
      this.ownProject(caller, projectId);
      this.requireOwnSongs(caller, [songId]);
      prepared(this.db, 'DELETE FROM project_songs WHERE project_id = ? AND song_id = ?').run(
        projectId,
        songId,
      );
      this.touch(projectId);
    });
  }

  reorder(caller: Caller, projectId: string, orderedSongIds: readonly string[]): void {
    this.transact(() => {
      this.ownProject(caller, projectId);
      this.requireOwnSongs(caller, orderedSongIds);
      const members = this.liveMemberIds(projectId);
      const sent = new Set(orderedSongIds);
      if (
        sent.size !== orderedSongIds.length ||
        sent.size !== members.length ||
        members.some((id) => !sent.has(id))
      )
        throw new TRPCError({
          code: 'BAD_REQUEST',
          message: "orderedSongIds: must list each of the project's songs once",
        });
      const place = prepared(
        this.db,
        'UPDATE project_songs SET position = ? WHERE project_id = ? AND song_id = ?',
      );
      orderedSongIds.forEach((songId, position) => place.run(position, projectId, songId));
      // Members in the trash follow, in their old order.
      const trashed = prepared(
        this.db,
        `SELECT ps.song_id FROM project_songs ps JOIN songs s ON s.id = ps.song_id
           WHERE ps.project_id = ? AND s.deleted_at IS NOT NULL ORDER BY ps.position, ps.song_id`,
      ).all(projectId) as { song_id: string }[];
      trashed.forEach((m, i) => place.run(orderedSongIds.length + i, projectId, m.song_id));
      this.touch(projectId);
    });
  }

  setPinnedVersion(caller: Caller, projectId: string, songId: string, versionId: string | null): void {
    this.transact(() => {
      this.ownProject(caller, projectId);
      this.requireOwnSongs(caller, [songId]);
      const member = prepared(
        this.db,
        'SELECT 1 FROM project_songs WHERE project_id = ? AND song_id = ?',
      ).get(projectId, songId);
      if (!member) throw notFound(SONG_NOT_FOUND);
      let pin: number | null = null;
      if (versionId !== null) {
        const version = /^\d{1,15}$/.test(versionId)
          ? (prepared(this.db, 'SELECT id FROM song_versions WHERE id = ? AND song_id = ?').get(
              Number(versionId),
              songId,
            ) as { id: number } | undefined)
          : undefined;
        if (!version) throw notFound(VERSION_NOT_FOUND);
        pin = version.id;
      }
      prepared(
        this.db,
        'UPDATE project_songs SET pinned_version_id = ? WHERE project_id = ? AND song_id = ?',
      ).run(pin, projectId, songId);
      this.touch(projectId);
    });
  }

  /** Set-up for tests: a project with the given songs of the account's, named as given. */
  createDirectly(
    userId: string,
    name: string,
    cover: Omit<ProjectCover, 'kind'> | undefined,
    songIds: readonly string[],
    id: string,
  ): string {
    return this.transact(() => {
      const now = this.clock.now();
      prepared(
        this.db,
        'INSERT INTO projects (id, user_id, name, name_key, type, cover, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      ).run(
        id,
        userId,
        name,
        projectNameKey(name),
        'album',
        storedCover({ ...DEFAULT_COVER, ...cover }),
        now,
        now,
      );
      const caller: Caller = { userId, sessionId: '', signedInAt: now };
      for (const songId of songIds) {
        const own = prepared(this.db, 'SELECT 1 FROM songs WHERE id = ? AND user_id = ?').get(songId, userId);
        if (own) this.fileNewSong(caller, id, songId);
      }
      return id;
    });
  }
}
