// Signs a message imprint and the moment it was seen. It is given only the imprint: no lyrics or title reach it.
import { randomBytes, sign } from 'node:crypto';

import { canonicalJson } from './canonical.js';
import type { SigningKey } from './keyStore.js';

export interface TimestampToken {
  genTime: string;
  tsaUrl: string;
  serial: string;
  messageImprint: string;
  algorithm: 'Ed25519';
  publicKey: string;
  keyId: string;
  signature: string;
}

/** What the signature covers, in the order-free form both signer and verifier build. */
export function signedPart(
  t: Pick<TimestampToken, 'messageImprint' | 'genTime' | 'serial' | 'tsaUrl' | 'keyId'>,
) {
  return canonicalJson({
    messageImprint: t.messageImprint,
    genTime: t.genTime,
    serial: t.serial,
    tsaUrl: t.tsaUrl,
    keyId: t.keyId,
  });
}

export class Signer {
  constructor(
    private readonly key: SigningKey,
    /** The authority's address, known once the service listens. */
    private readonly tsaUrl: () => string,
    private readonly now: () => number,
  ) {}

  get keyId(): string {
    return this.key.keyId;
  }

  get publicKey(): string {
    return this.key.publicKey;
  }

  stamp(messageImprint: string): TimestampToken {
    const unsigned = {
      genTime: new Date(this.now()).toISOString(),
      tsaUrl: this.tsaUrl(),
      serial: randomBytes(16).toString('hex'),
      messageImprint,
      keyId: this.key.keyId,
    };
    const signature = sign(null, Buffer.from(signedPart(unsigned)), this.key.privateKey).toString('base64');
    return { ...unsigned, algorithm: 'Ed25519', publicKey: this.key.publicKey, signature };
  }
}
