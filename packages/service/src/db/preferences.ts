import { TRPCError } from '@trpc/server';

import { jsonSize } from '../jsonSize.js';
import { PREFERENCE_SECTION_LIMIT, SECTION_TOO_LARGE } from '../routers/inputs.js';
import type { Caller, Clock, Preferences, WordChoice } from '../services.js';
import { prepared, type Db } from './open.js';
import { appliedPreferences, checkedSections, readPreferences } from './settings.js';

const SECTION_NAME = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;

export class PreferenceStore implements Preferences {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {}

  private write(userId: string, document: Record<string, unknown>): void {
    prepared(
      this.db,
      `INSERT INTO preferences (user_id, document, updated_at) VALUES (@user, @doc, @now)
         ON CONFLICT(user_id) DO UPDATE SET document = @doc, updated_at = MAX(@now, updated_at + 1)`,
    ).run({ user: userId, doc: JSON.stringify(document), now: this.clock.now() });
  }

  patch(caller: Caller, sections: Record<string, unknown>): void {
    for (const [name, value] of Object.entries(sections)) {
      if (!SECTION_NAME.test(name))
        throw new TRPCError({ code: 'BAD_REQUEST', message: `${name}: not a preferences section` });
      if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw new TRPCError({ code: 'BAD_REQUEST', message: `${name}: a section must be an object` });
      }
    }
    this.db.transaction(() => {
      const current = readPreferences(this.db, caller.userId).document ?? {};
      const next: Record<string, unknown> = { ...current };
      // Key by key: a client that does not know a key another client wrote sends its section without it.
      for (const [name, value] of Object.entries(sections)) {
        const stored = current[name];
        const keep = stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
        next[name] = { ...keep, ...(value as Record<string, unknown>) };
        if (jsonSize(next[name]) > PREFERENCE_SECTION_LIMIT)
          throw new TRPCError({ code: 'BAD_REQUEST', message: `${name}: ${SECTION_TOO_LARGE}` });
      }
      this.write(caller.userId, checkedSections(next));
    })();
  }

  replace(caller: Caller, document: Record<string, unknown>): void {
    this.write(caller.userId, checkedSections(document));
  }

  wordChoice(caller: Caller): WordChoice {
    return { allowVulgar: appliedPreferences(this.db, caller.userId).showVulgar };
  }
}
