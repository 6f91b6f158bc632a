import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { newToken } from './tokens.js';

export interface Mail {
  to: string;
  subject: string;
  body: string;
}

/** Mail is not sent anywhere: each message becomes a file in the outbox folder, for the developer to open. */
export class Outbox {
  constructor(readonly dir: string) {}

  send(mail: Mail, now: number): string {
    mkdirSync(this.dir, { recursive: true, mode: 0o700 });
    const name = `${new Date(now).toISOString().replace(/[:.]/g, '-')}-${newToken().slice(0, 8)}.eml`;
    const path = join(this.dir, name);
    const text = `To: ${mail.to}\nSubject: ${mail.subject}\nDate: ${new Date(now).toUTCString()}\n\n${mail.body}\n`;
    writeFileSync(path, text, { mode: 0o600 });
    return path;
  }
}
