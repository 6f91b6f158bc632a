import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterAll, describe, expect, test } from 'vitest';

import { issueCertificate, type TimestampCertificate } from './certificate.js';
import { loadOrCreateSigningKey } from './keyStore.js';
import { Signer } from './signer.js';
import { NOT_A_CERTIFICATE, verifyCertificate } from './verifier.js';

const scratch = mkdtempSync(join(tmpdir(), 'versari-authority-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const keyPath = join(scratch, 'signing-key.pem');
const signer = new Signer(
  loadOrCreateSigningKey(keyPath),
  () => 'http://127.0.0.1:1/timestamp',
  () => Date.UTC(2024, 4, 1),
);
const lyrics = 'Night drive\nHeadlights — ünder rain\n';
const certificate = issueCertificate(signer, { title: 'Night Drive', versionNumber: 3, lyrics });
const text = `${JSON.stringify(certificate, null, 2)}\n`;

/** The certificate with one character of one field changed. */
function flipped(edit: (c: TimestampCertificate) => void): string {
  const copy = structuredClone(certificate);
  edit(copy);
  return JSON.stringify(copy);
}
const flip = (s: string) => (s[0] === 'a' ? 'b' : 'a') + s.slice(1);

describe('certificates', () => {
  test('a fresh certificate verifies, with and without the lyrics and the key id', () => {
    expect(certificate.timestamp.genTime).toBe('2024-05-01T00:00:00.000Z');
    expect(certificate.timestamp.serial).toMatch(/^[0-9a-f]{32}$/);
    expect(verifyCertificate(text)).toEqual({
      valid: true,
      keyId: signer.keyId,
      genTime: '2024-05-01T00:00:00.000Z',
    });
    expect(verifyCertificate(text, { lyrics, keyId: signer.keyId.toUpperCase() }).valid).toBe(true);
    // Only a digest of the lyrics is in it.
    expect(text).not.toContain('Headlights');
  });

  test.each([
    ['the title', (c: TimestampCertificate) => (c.payload.title = 'Night Drivf'), 'message imprint'],
    ['the version number', (c: TimestampCertificate) => (c.payload.versionNumber = 4), 'message imprint'],
    [
      'the lyrics digest',
      (c: TimestampCertificate) => (c.payload.lyricsSha256 = flip(c.payload.lyricsSha256)),
      'message imprint',
    ],
    [
      'the imprint',
      (c: TimestampCertificate) => (c.timestamp.messageImprint = flip(c.timestamp.messageImprint)),
      'message imprint',
    ],
    [
      'the signing time',
      (c: TimestampCertificate) => (c.timestamp.genTime = '2023-05-01T00:00:00.000Z'),
      'signature',
    ],
    ['the serial', (c: TimestampCertificate) => (c.timestamp.serial = flip(c.timestamp.serial)), 'signature'],
    ['the authority address', (c: TimestampCertificate) => (c.timestamp.tsaUrl += '/'), 'signature'],
    [
      'the signature',
      (c: TimestampCertificate) => (c.timestamp.signature = flip(c.timestamp.signature)),
      'signature',
    ],
    ['the key id', (c: TimestampCertificate) => (c.timestamp.keyId = flip(c.timestamp.keyId)), 'key id'],
  ])('a changed character in %s fails the %s check', (_field, edit, check) => {
    const verdict = verifyCertificate(flipped(edit));
    expect(verdict.valid).toBe(false);
    expect(!verdict.valid && verdict.failure.startsWith(`${check}:`)).toBe(true);
  });

  test.each([
    ['truncated', text.slice(0, text.length / 2)],
    ['not JSON', 'hello'],
    ['JSON of another shape', '{"format":"versari-timestamp"}'],
    ['empty', ''],
  ])('a %s file is not a certificate file', (_name, input) => {
    expect(verifyCertificate(input)).toEqual({ valid: false, failure: NOT_A_CERTIFICATE });
  });

  test('other lyrics or another expected key fail their checks', () => {
    expect(verifyCertificate(text, { lyrics: `${lyrics} ` })).toMatchObject({
      failure: expect.stringMatching(/^lyrics:/),
    });
    expect(verifyCertificate(text, { keyId: '0'.repeat(64) })).toMatchObject({
      failure: expect.stringMatching(/^key id:/),
    });
  });

  test('the key is kept for its owner only and read again on the next start', () => {
    expect(statSync(keyPath).mode & 0o777).toBe(0o600);
    const again = loadOrCreateSigningKey(keyPath);
    expect(again.keyId).toBe(signer.keyId);
    expect(readFileSync(keyPath, 'utf8')).toContain('BEGIN PRIVATE KEY');
    const other = loadOrCreateSigningKey(join(scratch, 'other', 'key.pem'));
    expect(other.keyId).not.toBe(signer.keyId);
  });
});

describe('verify-certificate', () => {
  const script = fileURLToPath(new URL('../../scripts/verify-certificate.ts', import.meta.url));
  const tsx = fileURLToPath(new URL('../../../../node_modules/.bin/tsx', import.meta.url));
  const run = (...args: string[]) => {
    const r = spawnSync(tsx, [script, ...args], { encoding: 'utf8' });
    return { status: r.status, out: r.stdout.trim().split('\n')[0] };
  };
  const file = (name: string, content: string) => {
    const path = join(scratch, name);
    writeFileSync(path, content);
    return path;
  };

  // Four runs of the script, each starting its own TypeScript runner: slow on a busy machine.
  test('a saved file is valid; one edited letter in the title, or a broken file, fails with exit 1', () => {
    const saved = file('song.vrts', text);
    expect(run(saved, '--lyrics', file('lyrics.txt', lyrics), '--key-id', signer.keyId)).toEqual({
      status: 0,
      out: 'valid',
    });
    expect(run(file('edited.vrts', text.replace('"Night Drive"', '"Night Drivf"')))).toEqual({
      status: 1,
      out: 'invalid: message imprint: the payload is not the one signed',
    });
    expect(run(file('cut.vrts', text.slice(0, 40)))).toEqual({ status: 1, out: NOT_A_CERTIFICATE });
    expect(run(saved, '--key-id', 'f'.repeat(64)).status).toBe(1);
  }, 240_000);
});

describe('the service at start-up', () => {
  test('logs the key id it signs with, never the key itself', async () => {
    const folder = mkdtempSync(join(scratch, 'start-'));
    const main = fileURLToPath(new URL('../main.ts', import.meta.url));
    const child = spawn(process.execPath, ['--import', 'tsx', main], {
      env: { ...process.env, VERSARI_SERVICE_PORT: '0', VERSARI_SERVICE_DB: join(folder, 'service.sqlite') },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    try {
      const url = await new Promise<string>((resolve, reject) => {
        child.stdout.on('data', (chunk: Buffer) => {
          out += chunk.toString();
          const match = /listening on (http:\/\/127\.0\.0\.1:\d+)[\s\S]*signed with the key/.exec(out);
          if (match && out.endsWith('\n')) resolve(match[1] as string);
        });
        child.stderr.on('data', (chunk: Buffer) => (out += chunk.toString()));
        child.once('exit', (code) => reject(new Error(`the service stopped at start-up (exit ${code}): ${out}`)));
      });
      const published = (await (await fetch(`${url}/timestamp/key`)).json()) as { keyId: string };
      expect(out).toContain(`Certificates are signed with the key ${published.keyId}.`);
      const pem = readFileSync(join(folder, 'signing-key.pem'), 'utf8');
      const body = pem.split('\n').filter((line) => line !== '' && !line.startsWith('-----'));
      expect(body.length).toBeGreaterThan(0);
      for (const line of body) expect(out).not.toContain(line);
    } finally {
      child.kill('SIGTERM');
    }
  }, 60_000);
});
