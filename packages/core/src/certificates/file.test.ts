import { afterEach, describe, expect, test } from 'vitest';

import { setHostBridge, timestampCertificateSchema } from '../api';
import { certificateFileName, saveCertificateFile, serializeCertificateFile } from './file';

const day = new Date(Date.UTC(2024, 4, 1, 10, 0, 0));

describe('certificateFileName', () => {
  test.each([
    ['My/Song: Demo', 'My-Song- Demo - timestamp 2024-05-01.vrts'],
    ['CON', 'CON-song - timestamp 2024-05-01.vrts'],
    ['lpt9', 'lpt9-song - timestamp 2024-05-01.vrts'],
    ['COM0', 'COM0 - timestamp 2024-05-01.vrts'],
    ['...', 'song - timestamp 2024-05-01.vrts'],
    ['---', 'song - timestamp 2024-05-01.vrts'],
    ['Night Drive.', 'Night Drive - timestamp 2024-05-01.vrts'],
    ['Night Drive. . ', 'Night Drive - timestamp 2024-05-01.vrts'],
    ['Tab\there', 'Tab here - timestamp 2024-05-01.vrts'],
    ['a'.repeat(70), `${'a'.repeat(60)} - timestamp 2024-05-01.vrts`],
    [`${'a'.repeat(59)} b`, `${'a'.repeat(59)} - timestamp 2024-05-01.vrts`],
  ])('%j', (title, expected) => {
    expect(certificateFileName(title, day)).toBe(expected);
  });

  test('a date text gives its first ten characters; a Date is taken in UTC', () => {
    // 00:30 on 1 May in this suite's zone (Berlin) is still 30 April in UTC.
    expect(certificateFileName('x', new Date('2024-04-30T22:30:00.000Z'))).toBe(
      'x - timestamp 2024-04-30.vrts',
    );
    expect(certificateFileName('x', '2024-05-01T23:59:59.999Z')).toBe('x - timestamp 2024-05-01.vrts');
  });
});

describe('the certificate file', () => {
  const certificate = timestampCertificateSchema.parse({
    format: 'versari-timestamp',
    version: 1,
    payload: { title: 'Night Drive.', versionNumber: 2, lyricsSha256: 'ab'.repeat(32) },
    timestamp: { genTime: '2024-05-01T10:00:00.000Z', serial: '0f', extra: { kept: true } },
  });
  afterEach(() => setHostBridge(null));

  test('is the certificate unchanged, indented by two, with exactly one final LF', () => {
    const text = serializeCertificateFile(certificate);
    expect(text.endsWith('}\n')).toBe(true);
    expect(text.endsWith('\n\n')).toBe(false);
    expect(text).toContain('\n  "payload": {\n    "title": "Night Drive.",');
    expect(JSON.parse(text)).toEqual(certificate);
  });

  test('is saved under its title and signing day with the certificate filter', async () => {
    const calls: unknown[] = [];
    setHostBridge({
      invoke: <T>(command: string, args?: Record<string, unknown>) => {
        calls.push({ command, ...args });
        return Promise.resolve(false as T);
      },
    });
    expect(await saveCertificateFile(certificate)).toBe(false);
    expect(calls).toEqual([
      {
        command: 'export_text_file',
        suggestedName: 'Night Drive - timestamp 2024-05-01.vrts',
        contents: serializeCertificateFile(certificate),
        filterName: 'Versari Timestamp Certificate',
        filterExtensions: ['vrts'],
        answerPath: true,
      },
    ]);
  });
});
