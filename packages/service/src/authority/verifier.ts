// Checks a certificate file offline: its shape, the imprint of its payload, the signature with the embedded key
// and, when asked, the lyrics' digest and the signing key's id. The first failing check is named.
import { createPublicKey, verify } from 'node:crypto';

import { z } from 'zod';

import { CERTIFICATE_FORMAT, imprintOf, sha256Hex } from './certificate.js';
import { keyIdOf } from './keyStore.js';
import { signedPart } from './signer.js';

const hex = (bytes: number) => z.string().regex(new RegExp(`^[0-9a-f]{${bytes * 2}}$`));
const base64 = z.string().regex(/^[A-Za-z0-9+/]+={0,2}$/);

const certificateSchema = z.object({
  format: z.literal(CERTIFICATE_FORMAT),
  version: z.literal(1),
  payload: z
    .object({ title: z.string(), versionNumber: z.number().int().min(1), lyricsSha256: hex(32) })
    .strict(),
  timestamp: z.object({
    genTime: z.string().datetime(),
    tsaUrl: z.string(),
    serial: hex(16),
    messageImprint: hex(32),
    algorithm: z.literal('Ed25519'),
    publicKey: base64,
    keyId: hex(32),
    signature: base64,
  }),
});

export const NOT_A_CERTIFICATE = 'not a certificate file';

export type Verdict = { valid: true; keyId: string; genTime: string } | { valid: false; failure: string };

// The DER prefix of an Ed25519 SubjectPublicKeyInfo, before the raw 32 bytes.
const SPKI_ED25519 = Buffer.from('302a300506032b6570032100', 'hex');

export function verifyCertificate(text: string, expect: { lyrics?: string; keyId?: string } = {}): Verdict {
  let parsed: z.infer<typeof certificateSchema>;
  try {
    const result = certificateSchema.safeParse(JSON.parse(text));
    if (!result.success) return { valid: false, failure: NOT_A_CERTIFICATE };
    parsed = result.data;
  } catch {
    return { valid: false, failure: NOT_A_CERTIFICATE };
  }
  const { payload, timestamp } = parsed;
  const raw = Buffer.from(timestamp.publicKey, 'base64');
  if (raw.length !== 32) return { valid: false, failure: 'public key: not an Ed25519 key' };
  if (imprintOf(payload) !== timestamp.messageImprint)
    return { valid: false, failure: 'message imprint: the payload is not the one signed' };
  if (keyIdOf(raw) !== timestamp.keyId)
    return { valid: false, failure: 'key id: does not belong to the embedded public key' };
  const key = createPublicKey({ key: Buffer.concat([SPKI_ED25519, raw]), format: 'der', type: 'spki' });
  if (!verify(null, Buffer.from(signedPart(timestamp)), key, Buffer.from(timestamp.signature, 'base64')))
    return { valid: false, failure: 'signature: does not match' };
  if (expect.lyrics !== undefined && sha256Hex(Buffer.from(expect.lyrics, 'utf8')) !== payload.lyricsSha256)
    return { valid: false, failure: 'lyrics: their digest differs from the certified one' };
  if (expect.keyId !== undefined && expect.keyId.toLowerCase() !== timestamp.keyId)
    return { valid: false, failure: `key id: signed by ${timestamp.keyId}, not by the expected key` };
  return { valid: true, keyId: timestamp.keyId, genTime: timestamp.genTime };
}
