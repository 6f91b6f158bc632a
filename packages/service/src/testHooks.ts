import type { IncomingMessage, ServerResponse } from 'node:http';

import { z } from 'zod';

import { newId } from './auth/tokens.js';
import { readBody } from './body.js';
import type { Wiring } from './wiring.js';

const HOOK_LIMIT = 1024 * 1024;

const userInput = z.object({
  email: z.string(),
  password: z.string().optional(),
  emailVerified: z.boolean().optional(),
});
const sessionInput = z.object({ userId: z.string() });
const approveInput = z.object({ userCode: z.string(), userId: z.string() });
const projectInput = z.object({
  userId: z.string(),
  name: z.string().min(1).max(200),
  id: z.string().min(1).max(128).optional(),
  cover: z
    .object({ angle: z.number(), gradientFrom: z.string(), gradientTo: z.string(), glyph: z.string() })
    .optional(),
  songIds: z.array(z.string()).optional(),
});

class HookError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function send(res: ServerResponse, status: number, body: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store' });
  res.end(JSON.stringify(body));
}

async function input<T>(req: IncomingMessage, schema: z.ZodType<T>): Promise<T> {
  let json: unknown;
  try {
    json = JSON.parse(await readBody(req, HOOK_LIMIT));
  } catch {
    throw new HookError(400, 'The body must be JSON.');
  }
  const parsed = schema.safeParse(json);
  if (!parsed.success)
    throw new HookError(400, parsed.error.issues.map((i) => `${i.path.join('.')}: ${i.message}`).join('; '));
  return parsed.data;
}

function requireUser(wiring: Wiring, userId: string): void {
  if (!wiring.accounts.publicUser(userId)) throw new HookError(404, 'No such user.');
}

/**
 * Set-up shortcuts for tests, only served when the service runs with test hooks on: accounts, sessions,
 * approving a browser sign-in and projects, without going through the pages.
 */
export async function serveTestHook(
  req: IncomingMessage,
  res: ServerResponse,
  wiring: Wiring,
  path: string,
): Promise<void> {
  try {
    if (req.method !== 'POST') throw new HookError(405, 'Test hooks take POST.');
    switch (path) {
      case '/test/users': {
        const body = await input(req, userInput);
        try {
          send(
            res,
            200,
            await wiring.accounts.createUser(body.email, body.password, body.emailVerified ?? false),
          );
        } catch (error) {
          throw new HookError(409, (error as Error).message);
        }
        return;
      }
      case '/test/sessions': {
        const body = await input(req, sessionInput);
        requireUser(wiring, body.userId);
        send(res, 200, { token: wiring.accounts.createSession(body.userId) });
        return;
      }
      case '/test/desktop-sign-in/approve': {
        const body = await input(req, approveInput);
        requireUser(wiring, body.userId);
        const outcome = wiring.desktopSignIn.approve(
          body.userCode,
          body.userId,
          req.socket.remoteAddress ?? '',
        );
        send(res, outcome === 'approved' ? 200 : 404, { outcome });
        return;
      }
      case '/test/projects': {
        const body = await input(req, projectInput);
        requireUser(wiring, body.userId);
        const id = wiring.projects.createDirectly(
          body.userId,
          body.name,
          body.cover,
          body.songIds ?? [],
          body.id ?? newId('project'),
        );
        send(res, 200, { id });
        return;
      }
      default:
        throw new HookError(404, 'No such test hook.');
    }
  } catch (error) {
    if (error instanceof HookError) send(res, error.status, { error: error.message });
    else throw error;
  }
}
