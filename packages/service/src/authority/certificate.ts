// The certificate: what was certified (a title, a version number and the lyrics' digest) and the authority's
// signed token over the digest of exactly that.
import { createHash } from 'node:crypto';

import { canonicalJson } from './canonical.js';
import type { Signer, TimestampToken } from './signer.js';

export const CERTIFICATE_FORMAT = 'versari-timestamp';

export interface CertificatePayload {
  title: string;
  versionNumber: number;
  lyricsSha256: string;
}

export interface TimestampCertificate {
  format: typeof CERTIFICATE_FORMAT;
  version: 1;
  payload: CertificatePayload;
  timestamp: TimestampToken;
}

export const sha256Hex = (data: string | Buffer): string => createHash('sha256').update(data).digest('hex');

export function imprintOf(payload: CertificatePayload): string {
  return sha256Hex(canonicalJson({ ...payload }));
}

export function issueCertificate(
  signer: Signer,
  version: { title: string; versionNumber: number; lyrics: string },
): TimestampCertificate {
  const payload = {
    title: version.title,
    versionNumber: version.versionNumber,
    lyricsSha256: sha256Hex(Buffer.from(version.lyrics, 'utf8')),
  };
  return { format: CERTIFICATE_FORMAT, version: 1, payload, timestamp: signer.stamp(imprintOf(payload)) };
}
