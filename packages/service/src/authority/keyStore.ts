// The authority's Ed25519 key pair, made on first start and kept as PKCS#8 beside the database, readable by its
// owner only. Only the key id is ever shown.
import {
  createHash,
  createPrivateKey,
  createPublicKey,
  generateKeyPairSync,
  type KeyObject,
} from 'node:crypto';
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

export interface SigningKey {
  privateKey: KeyObject;
  /** the raw 32 bytes of the public key, Base64 */
  publicKey: string;
  /** SHA-256 of the raw public key, hex */
  keyId: string;
}

/** The raw key of an Ed25519 public key object: the last 32 bytes of its SPKI form. */
export function rawPublicKey(key: KeyObject): Buffer {
  return key.export({ format: 'der', type: 'spki' }).subarray(-32);
}

export function keyIdOf(raw: Buffer): string {
  return createHash('sha256').update(raw).digest('hex');
}

function readKey(path: string): KeyObject | null {
  let pem: string;
  try {
    pem = readFileSync(path, 'utf8');
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return null;
    throw error;
  }
  const key = createPrivateKey(pem);
  if (key.asymmetricKeyType !== 'ed25519') throw new Error(`${path} does not hold an Ed25519 key.`);
  return key;
}

export function loadOrCreateSigningKey(path: string): SigningKey {
  let privateKey = readKey(path);
  if (!privateKey) {
    mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
    const made = generateKeyPairSync('ed25519').privateKey;
    // "wx": a key another start wrote first is never overwritten; it is read instead.
    try {
      writeFileSync(path, made.export({ format: 'pem', type: 'pkcs8' }), { mode: 0o600, flag: 'wx' });
      privateKey = made;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
      privateKey = readKey(path) as KeyObject;
    }
  }
  chmodSync(path, 0o600);
  const raw = rawPublicKey(createPublicKey(privateKey));
  return { privateKey, publicKey: raw.toString('base64'), keyId: keyIdOf(raw) };
}
