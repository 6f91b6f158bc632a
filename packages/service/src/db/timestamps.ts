import { randomUUID } from 'node:crypto';

import { TRPCError } from '@trpc/server';

import { issueCertificate, type TimestampCertificate } from '../authority/certificate.js';
import type { Signer } from '../authority/signer.js';
import type { Caller } from '../services.js';
import { prepared, type Db } from './open.js';
import { iso } from './rows.js';

export interface TimestampSummary {
  id: string;
  songVersionId: string | null;
  songTitle: string;
  versionNumber: number | null;
  songStatus: 'active' | 'trashed' | 'deleted';
  tsaGenTime: string;
  tsaUrl: string;
  tsaSerial: string;
}

interface TimestampRow {
  id: string;
  song_version_id: number | null;
  song_title: string;
  version_number: number;
  certificate: string;
  gen_time: number;
  tsa_url: string;
  serial: string;
  song_deleted_at: number | null;
  song_exists: number | null;
}

const SUMMARY = `SELECT t.*, s.deleted_at AS song_deleted_at, s.id IS NOT NULL AS song_exists
  FROM timestamps t LEFT JOIN songs s ON s.id = t.song_id AND s.user_id = t.user_id`;

function summary(row: TimestampRow): TimestampSummary {
  return {
    id: row.id,
    songVersionId: row.song_version_id === null ? null : String(row.song_version_id),
    songTitle: row.song_title,
    versionNumber: row.song_version_id === null ? null : row.version_number,
    songStatus: !row.song_exists ? 'deleted' : row.song_deleted_at === null ? 'active' : 'trashed',
    tsaGenTime: iso(row.gen_time),
    tsaUrl: row.tsa_url,
    tsaSerial: row.serial,
  };
}

const notFound = (what: string) => new TRPCError({ code: 'NOT_FOUND', message: `${what} not found.` });

/** The account's certificates: one per version, issued by the signer and kept exactly as issued. */
export class TimestampStore {
  constructor(
    private readonly db: Db,
    private readonly signer: Signer,
  ) {}

  /** What anyone may use to check certificates: the public key and its id. */
  get publicKey(): { publicKey: string; keyId: string } {
    return { publicKey: this.signer.publicKey, keyId: this.signer.keyId };
  }

  create(caller: Caller, songId: string, versionId: string): { certificate: TimestampCertificate } {
    const song = prepared(
      this.db,
      'SELECT id FROM songs WHERE id = ? AND user_id = ? AND deleted_at IS NULL',
    ).get(songId, caller.userId);
    if (!song) throw notFound('Song');
    const version = /^\d{1,15}$/.test(versionId)
      ? (prepared(
          this.db,
          'SELECT id, title, lyrics, version_number FROM song_versions WHERE id = ? AND song_id = ?',
        ).get(Number(versionId), songId) as
          { id: number; title: string; lyrics: string; version_number: number } | undefined)
      : undefined;
    if (!version) throw notFound('Version');
    const stored = prepared(this.db, 'SELECT certificate FROM timestamps WHERE song_version_id = ?').get(
      version.id,
    ) as { certificate: string } | undefined;
    if (stored) return { certificate: JSON.parse(stored.certificate) as TimestampCertificate };
    const certificate = issueCertificate(this.signer, {
      title: version.title,
      versionNumber: version.version_number,
      lyrics: version.lyrics,
    });
    prepared(
      this.db,
      `INSERT INTO timestamps (id, user_id, song_id, song_version_id, song_title, version_number, certificate, gen_time, tsa_url, serial)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(
      randomUUID(),
      caller.userId,
      songId,
      version.id,
      version.title,
      version.version_number,
      JSON.stringify(certificate),
      Date.parse(certificate.timestamp.genTime),
      certificate.timestamp.tsaUrl,
      certificate.timestamp.serial,
    );
    return { certificate };
  }

  get(caller: Caller, id: string): { certificate: TimestampCertificate } {
    const row = prepared(this.db, 'SELECT certificate FROM timestamps WHERE id = ? AND user_id = ?').get(
      id,
      caller.userId,
    ) as { certificate: string } | undefined;
    if (!row) throw notFound('Certificate');
    return { certificate: JSON.parse(row.certificate) as TimestampCertificate };
  }

  list(
    caller: Caller,
    query: { limit: number } | { songId: string },
  ): { items: TimestampSummary[]; hasMore: boolean } {
    if ('songId' in query) {
      const rows = prepared(
        this.db,
        `${SUMMARY} WHERE t.user_id = ? AND t.song_id = ? ORDER BY t.gen_time DESC, t.id`,
      ).all(caller.userId, query.songId) as TimestampRow[];
      return { items: rows.map(summary), hasMore: false };
    }
    const rows = prepared(
      this.db,
      `${SUMMARY} WHERE t.user_id = ? ORDER BY t.gen_time DESC, t.id LIMIT ?`,
    ).all(caller.userId, query.limit + 1) as TimestampRow[];
    return { items: rows.slice(0, query.limit).map(summary), hasMore: rows.length > query.limit };
  }

  /** When each of the song's versions was certified, by version id. */
  certifiedVersions(songId: string): Map<number, string> {
    const rows = prepared(
      this.db,
      'SELECT song_version_id, gen_time FROM timestamps WHERE song_id = ? AND song_version_id IS NOT NULL',
    ).all(songId) as { song_version_id: number; gen_time: number }[];
    return new Map(rows.map((r) => [r.song_version_id, iso(r.gen_time)]));
  }
}
