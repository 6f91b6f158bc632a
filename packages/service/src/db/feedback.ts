import { randomUUID } from 'node:crypto';

import type { Caller, Clock, Feedback, FeedbackInput } from '../services.js';
import { prepared, type Db } from './open.js';

/** Keeps each submission with its account; the log names only its id and category, never what it says. */
export class FeedbackStore implements Feedback {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {}

  submit(caller: Caller, input: FeedbackInput): void {
    const id = randomUUID();
    prepared(
      this.db,
      `INSERT INTO feedback (id, user_id, category, message, email, diagnostics, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?)`,
    ).run(
      id,
      caller.userId,
      input.category,
      input.message,
      input.email ?? null,
      JSON.stringify(input.diagnostics),
      this.clock.now(),
    );
    console.info(`[service] feedback ${id} (${input.category}) received`);
  }
}
