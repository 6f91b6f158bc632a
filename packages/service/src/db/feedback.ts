import { randomUUID } from 'node:crypto';

import { TRPCError } from '@trpc/server';

import { SlidingWindowLimit } from '../auth/rateLimit.js';
import type { Caller, Clock, Feedback, FeedbackInput } from '../services.js';
import { prepared, type Db } from './open.js';

const FEEDBACK_WINDOW_MS = 60 * 60_000;
/** Submissions per hour: far more than a person writes, far fewer than a script that fills the database. */
const FEEDBACK_PER_ACCOUNT = 30;
/** An address may hold several accounts (a shared computer), each writing now and then. */
const FEEDBACK_PER_ADDRESS = 100;
export const TOO_MUCH_FEEDBACK =
  'You have sent a lot of feedback in the last hour. Thank you! Please wait a while before sending more.';

/** Keeps each submission with its account; the log names only its id and category, never what it says. */
export class FeedbackStore implements Feedback {
  private readonly byAccount: SlidingWindowLimit;
  private readonly byAddress: SlidingWindowLimit;

  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {
    this.byAccount = new SlidingWindowLimit(clock, FEEDBACK_PER_ACCOUNT, FEEDBACK_WINDOW_MS);
    this.byAddress = new SlidingWindowLimit(clock, FEEDBACK_PER_ADDRESS, FEEDBACK_WINDOW_MS);
  }

  submit(caller: Caller, input: FeedbackInput, clientAddress: string): void {
    if (!this.byAccount.take([caller.userId]))
      throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MUCH_FEEDBACK });
    if (!this.byAddress.take([clientAddress])) {
      this.byAccount.giveBack(caller.userId);
      throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MUCH_FEEDBACK });
    }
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
