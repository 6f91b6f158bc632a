import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService } from '../testing.js';

function publish(dir: string, version: string, manifest: unknown, files: Record<string, string> = {}) {
  mkdirSync(join(dir, version), { recursive: true });
  writeFileSync(
    join(dir, version, 'manifest.json'),
    typeof manifest === 'string' ? manifest : JSON.stringify(manifest),
  );
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, version, name), bytes);
}

describe('the desktop update endpoint', () => {
  let dir: string;
  let service: TestService;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'versari-releases-'));
    publish(dir, '0.1.5', { version: '0.1.5', url: 'old.AppImage', signature: 'c2ln' });
    publish(
      dir,
      '0.2.0',
      {
        version: '0.2.0',
        notes: 'Fixes',
        required: true,
        platforms: { 'linux-x86_64': { url: 'Versari.AppImage', signature: 'c2ln' } },
        downloads: [{ kind: 'appimage', url: 'https://example.test/Versari.AppImage' }],
      },
      { 'Versari.AppImage': 'new image bytes' },
    );
    // Newer, but its manifest names another version: never offered.
    publish(dir, '0.3.0', { version: '9.9.9', url: 'x', signature: 'y' });
    publish(dir, '0.4.0', '{not json');
    service = await startTestService({ releasesDir: dir });
  });
  afterAll(async () => {
    await service.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('offers the newest readable release above the asking version, with its package on the service', async () => {
    const res = await fetch(`${service.url}/api/desktop/update/linux/x86_64/0.1.5?bundle=appimage`);
    expect(res.status).toBe(200);
    const manifest = (await res.json()) as Record<string, unknown>;
    expect(manifest).toEqual({
      version: '0.2.0',
      notes: 'Fixes',
      required: true,
      platforms: {
        'linux-x86_64': {
          url: `${service.url}/api/desktop/update/packages/0.2.0/Versari.AppImage`,
          signature: 'c2ln',
        },
      },
      downloads: [{ kind: 'appimage', url: 'https://example.test/Versari.AppImage' }],
    });
    const pkg = await fetch(`${service.url}/api/desktop/update/packages/0.2.0/Versari.AppImage`);
    expect(pkg.status).toBe(200);
    expect(pkg.headers.get('content-length')).toBe('15');
    expect(await pkg.text()).toBe('new image bytes');
  });

  test.each([
    ['the newest version itself', '/linux/x86_64/0.2.0?bundle=deb'],
    ['a newer one', '/linux/x86_64/1.0.0'],
    ['another platform', '/windows/x86_64/0.1.5'],
    ['another architecture', '/linux/aarch64/0.1.5'],
  ])('answers 204 to %s', async (_, path) => {
    const res = await fetch(`${service.url}/api/desktop/update${path}`);
    expect(res.status).toBe(204);
    expect(await res.text()).toBe('');
  });

  test.each([
    ['/linux/x86_64/latest', 400],
    ['/linux/x86_64', 404],
    ['/packages/0.2.0/manifest.json', 404],
    ['/packages/0.2.0/..%2F0.1.5%2Fmanifest.json', 404],
    ['/packages/0.2.0/.hidden', 404],
    ['/packages/0.9.0/Versari.AppImage', 404],
    ['/packages/0.2.0/%E0%A4%A', 404],
  ])('refuses %s with %i', async (path, status) => {
    expect((await fetch(`${service.url}/api/desktop/update${path}`)).status).toBe(status);
  });

  test('a service without a releases folder has no update for anyone', async () => {
    const bare = await startTestService();
    try {
      expect((await fetch(`${bare.url}/api/desktop/update/linux/x86_64/0.0.1`)).status).toBe(204);
    } finally {
      await bare.stop();
    }
  });
});
