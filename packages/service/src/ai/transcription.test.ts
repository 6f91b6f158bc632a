import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';
import { startFakeAiEndpoint, type FakeAiEndpoint } from './fakeEndpoint.js';
import { MAX_IMAGE_BASE64_LENGTH } from './transcription.js';

// A real 1 × 1 PNG.
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

/** A PNG whose header declares the size given, padded with zeros to the byte count. */
function pngOf(width: number, height: number, byteCount = 33): string {
  const bytes = Buffer.alloc(byteCount);
  Buffer.from(PNG, 'base64').copy(bytes, 0, 0, 33);
  bytes.writeUInt32BE(width, 16);
  bytes.writeUInt32BE(height, 20);
  return bytes.toString('base64');
}

const wave = Buffer.from('RIFF\u0024\u0000\u0000\u0000WAVEfmt \u0010\u0000\u0000\u0000', 'latin1').toString(
  'base64',
);

async function failure(call: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await call;
  } catch (error) {
    if (!(error instanceof TRPCClientError)) throw error;
    return { code: (error.data as { code: string }).code, message: error.message };
  }
  throw new Error('expected the call to fail');
}

describe('ai.transcribeImage', () => {
  let endpoint: FakeAiEndpoint;
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    endpoint = await startFakeAiEndpoint({ kind: 'content', content: '  Hold on\nthe night is young  ' });
    service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
    user = await service.createUser();
  });
  afterAll(async () => {
    await service?.stop();
    await endpoint?.stop();
  });
  const c = () => service.client({ token: user.token });

  test('sends the image as one request’s image part and answers its text', async () => {
    const before = endpoint.requests.length;
    expect(await c().ai.transcribeImage.mutate({ imageBase64: PNG, mimeType: 'image/png' })).toEqual({
      text: 'Hold on\nthe night is young',
    });
    expect(endpoint.requests).toHaveLength(before + 1);
    const body = endpoint.requests.at(-1)!.body as {
      model: string;
      messages: { role: string; content: unknown }[];
    };
    expect(body.model).toBe('fake');
    expect(body.messages.at(-1)).toEqual({
      role: 'user',
      content: [
        { type: 'text', text: 'Transcribe this image.' },
        { type: 'image_url', image_url: { url: `data:image/png;base64,${PNG}` } },
      ],
    });
  });

  test('an image of the largest size the page sends reaches the endpoint', async () => {
    const largest = pngOf(1200, 400, 10 * 1024 * 1024);
    expect(largest).toHaveLength(MAX_IMAGE_BASE64_LENGTH);
    const before = endpoint.requests.length;
    expect((await c().ai.transcribeImage.mutate({ imageBase64: largest, mimeType: 'image/png' })).text).toBe(
      'Hold on\nthe night is young',
    );
    expect(endpoint.requests).toHaveLength(before + 1);
  });

  test.each([
    ['one character too many', `${pngOf(10, 10, 10 * 1024 * 1024)}A`, 'image/png'],
    ['empty', '', 'image/png'],
    ['PNG bytes named JPEG', PNG, 'image/jpeg'],
    ['a RIFF WAVE file named WEBP', wave, 'image/webp'],
    ['a header of 100,000 × 100,000 pixels', pngOf(100_000, 100_000), 'image/png'],
    ['a header of 8,000 × 8,000 pixels', pngOf(8000, 8000), 'image/png'],
    ['text that is not Base64', `${PNG.slice(0, -4)}!!!!`, 'image/png'],
    ['a type outside the three', PNG, 'image/gif'],
  ])('refuses %s before the endpoint hears of it', async (_, imageBase64, mimeType) => {
    const before = endpoint.requests.length;
    const refused = await failure(
      c().ai.transcribeImage.mutate({ imageBase64, mimeType: mimeType as 'image/png' }),
    );
    expect(refused.code).toBe('BAD_REQUEST');
    expect(endpoint.requests).toHaveLength(before);
  });

  test('a blank answer is no transcription', async () => {
    endpoint.reply({ kind: 'content', content: ' \n ' });
    try {
      expect(
        (await failure(c().ai.transcribeImage.mutate({ imageBase64: PNG, mimeType: 'image/png' }))).code,
      ).toBe('BAD_GATEWAY');
    } finally {
      endpoint.reply({ kind: 'content', content: '  Hold on\nthe night is young  ' });
    }
  });
});
