// The ".vrts" file: the certificate exactly as the service issued it, so that any checker reads what was signed.
import { procedureResults, saveTextFile, type TimestampCertificate } from '../api';

const TITLE_MAX = 60;
// Windows device names: a file called so cannot be opened there.
const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

/**
 * The certificate of a `timestamp.create` or `timestamp.get` answer, checked for the fields the page reads but
 * kept as received: a parsed copy would put its fields in another order.
 */
export function issuedCertificate(
  procedure: 'timestamp.create' | 'timestamp.get',
  answer: unknown,
): TimestampCertificate {
  procedureResults[procedure].parse(answer);
  return (answer as { certificate: TimestampCertificate }).certificate;
}

export function serializeCertificateFile(certificate: TimestampCertificate): string {
  return `${JSON.stringify(certificate, null, 2)}\n`;
}

export function certificateFileName(title: string, date: string | Date): string {
  const day = (typeof date === 'string' ? date : date.toISOString()).slice(0, 10);
  let name = title
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f]/g, ' ')
    .replace(/[<>:"/\\|?*]/g, '-')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[. ]+$/, '');
  if (name.length > TITLE_MAX) name = name.slice(0, TITLE_MAX).trimEnd();
  if (name.replace(/[-\s]/g, '') === '') name = 'song';
  else if (RESERVED.test(name)) name = `${name}-song`;
  return `${name} - timestamp ${day}.vrts`;
}

/** true when written, false when the user cancelled the dialog. */
export function saveCertificateFile(certificate: TimestampCertificate): Promise<boolean> {
  return saveTextFile({
    data: serializeCertificateFile(certificate),
    suggestedName: certificateFileName(certificate.payload.title, certificate.timestamp.genTime),
    filter: { name: 'Versari Timestamp Certificate', extensions: ['vrts'] },
    confirm: true,
  });
}
