import { TRPCError } from '@trpc/server';

import { newId } from '../auth/tokens.js';
import type { WordBankEntry, WordBankKind } from '../model.js';
import type { Caller, Clock, WordBank, WordBankInput } from '../services.js';
import { prepared, type Db } from './open.js';

export interface WordBankRow {
  id: string;
  word: string;
  notes: string | null;
  tags: string;
  source_kind: string | null;
  source_seed: string | null;
  linked_song_id: string | null;
  created_at: number;
}

export function wordBankEntry(row: WordBankRow): WordBankEntry {
  let tags: string[] = [];
  try {
    const parsed: unknown = JSON.parse(row.tags);
    if (Array.isArray(parsed)) tags = parsed.filter((t): t is string => typeof t === 'string');
  } catch {
    // A row written by hand with broken tags still lists, without them.
  }
  return {
    id: row.id,
    word: row.word,
    ...(row.notes !== null ? { notes: row.notes } : {}),
    tags,
    ...(row.source_kind !== null
      ? {
          source: {
            kind: row.source_kind as WordBankKind,
            ...(row.source_seed !== null ? { seed: row.source_seed } : {}),
          },
        }
      : {}),
    ...(row.linked_song_id !== null ? { linkedSongId: row.linked_song_id } : {}),
    createdAt: new Date(row.created_at).toISOString(),
  };
}

/** A search text matched literally: LIKE's own wildcards and its escape character lose their meaning. */
export const likePattern = (text: string): string => `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;

/** Each account's saved words. A word saved again (ignoring case) is kept once; recordings are each their own. */
export class WordBankStore implements WordBank {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {}

  list(caller: Caller, search: string | undefined): WordBankEntry[] {
    const rows =
      search === undefined || search.trim() === ''
        ? prepared(
            this.db,
            'SELECT * FROM word_bank WHERE user_id = ? ORDER BY created_at DESC, rowid DESC',
          ).all(caller.userId)
        : prepared(
            this.db,
            `SELECT * FROM word_bank WHERE user_id = @user
               AND (word LIKE @pattern ESCAPE '\\' OR notes LIKE @pattern ESCAPE '\\' OR tags LIKE @pattern ESCAPE '\\')
             ORDER BY created_at DESC, rowid DESC`,
          ).all({ user: caller.userId, pattern: likePattern(search.trim()) });
    return (rows as WordBankRow[]).map(wordBankEntry);
  }

  create(caller: Caller, input: WordBankInput): void {
    this.db.transaction(() => {
      if (input.source?.kind !== 'recording') {
        const existing = prepared(
          this.db,
          `SELECT 1 FROM word_bank WHERE user_id = ? AND lower(word) = lower(?)
             AND (source_kind IS NULL OR source_kind <> 'recording')`,
        ).get(caller.userId, input.word);
        if (existing) return;
      }
      prepared(
        this.db,
        `INSERT INTO word_bank (id, user_id, word, notes, tags, source_kind, source_seed, linked_song_id, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      ).run(
        newId('word'),
        caller.userId,
        input.word,
        input.notes ?? null,
        JSON.stringify(input.tags),
        input.source?.kind ?? null,
        input.source?.seed ?? null,
        input.linkedSongId ?? null,
        this.clock.now(),
      );
    })();
  }

  delete(caller: Caller, id: string): void {
    const { changes } = prepared(this.db, 'DELETE FROM word_bank WHERE id = ? AND user_id = ?').run(
      id,
      caller.userId,
    );
    if (changes === 0)
      throw new TRPCError({ code: 'NOT_FOUND', message: 'That word is not in your word bank.' });
  }
}
