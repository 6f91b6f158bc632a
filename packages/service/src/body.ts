import type { IncomingMessage, ServerResponse } from 'node:http';

export class BodyTooLarge extends Error {
  constructor() {
    super('The request body is too large.');
  }
}

/** What may watch a body's pieces as they arrive, throwing to refuse it before the rest is kept. */
export interface BodyCheck {
  feed(piece: Uint8Array): void;
}

/**
 * Reads a request body up to a limit. Beyond it, or once `check` refuses a piece, BodyTooLarge or the check's
 * error is thrown at once, so that the answer need not wait for the rest; the rest is drained unkept, which lets
 * the answer reach a client still sending. A body that announces a length above the limit is refused before any
 * of it is read.
 */
export function readBody(req: IncomingMessage, limit: number, check?: BodyCheck): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let refused = false;
    const refuse = (error: unknown): void => {
      refused = true;
      chunks.length = 0;
      reject(error);
    };
    req.on('data', (chunk: Buffer) => {
      if (refused) return;
      size += chunk.length;
      if (size > limit) return refuse(new BodyTooLarge());
      try {
        check?.feed(chunk);
      } catch (error) {
        return refuse(error);
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (!refused) resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
    if (Number(req.headers['content-length']) > limit) refuse(new BodyTooLarge());
  });
}

/** How long a connection whose body was refused stays open for its answer to be read. */
const REFUSED_LINGER_MS = 1_000;

/**
 * After the answer to a refused body the connection ends, so that a client that sends on and on is not read for
 * as long as it sends. It ends as a lingering close: the answer is followed by a half-close, and what the client
 * still sends is read and dropped until it closes or the linger is over. Closing at once, with its data unread,
 * would reset the connection, and a client still sending can lose the answer to that reset before reading it.
 */
export function closeAfterAnswer(req: IncomingMessage, res: ServerResponse): void {
  if (!res.headersSent) res.setHeader('connection', 'close');
  const socket = req.socket;
  // Node ends a "connection: close" answer with destroySoon, which destroys the socket as soon as the answer is
  // written; without it Node only half-closes.
  Object.defineProperty(socket, 'destroySoon', { value: undefined, configurable: true });
  res.once('finish', () => {
    req.resume();
    const timer = setTimeout(() => socket.destroy(), REFUSED_LINGER_MS);
    timer.unref();
    socket.once('close', () => clearTimeout(timer));
  });
}
